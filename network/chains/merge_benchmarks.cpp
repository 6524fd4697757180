/*
 * Joins this machine's measurement with the service's records in one pass over the records,
 * keeping their order. The local record is shared with the caller, not copied, so a new name or
 * publish flag shows there too.
 */
#include "network/chains/merge_benchmarks.h"

#include <algorithm>

namespace velgrane::network {

std::vector<std::shared_ptr<benchmark::Hardware>> merge_benchmarks(
    const std::shared_ptr<benchmark::Hardware>& local, const std::vector<benchmark::Hardware>& received)
{
    std::vector<std::shared_ptr<benchmark::Hardware>> list;
    if (local) {
        list.push_back(local);
    }
    // An offset stays valid when push_back moves the elements, where an iterator would not. It is
    // 1 with a local record and 0 without, so the search below never finds the local entry: a
    // service record with the local id but other measurements gets an entry of its own.
    const auto first_service = static_cast<std::ptrdiff_t>(list.size());
    for (const auto& record : received) {
        if (local && record.id == local->id && record.measurement == local->measurement) {
            local->name = record.name;
            local->is_published = record.is_published;
            continue;
        }
        const auto same = std::find_if(list.begin() + first_service, list.end(),
            [&](const auto& entry) { return entry->id == record.id; });
        if (same == list.end()) {
            list.push_back(std::make_shared<benchmark::Hardware>(record));
            continue;
        }
        (*same)->name = record.name;
        (*same)->is_published = record.is_published;
        (*same)->measurement = record.measurement;
    }
    return list;
}

} // namespace velgrane::network
