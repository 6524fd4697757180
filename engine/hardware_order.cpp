#include "engine/benchmark_store.h"

#include <algorithm>
#include <cmath>

namespace velgrane::benchmark {

state::hardware_list_t state::sorted_hardware_list() const
{
    std::lock_guard lock(store_mutex);
    return sorted_copy_locked();
}

state::hardware_list_t state::sorted_copy_locked() const
{
    hardware_list_t copies;
    copies.reserve(hardware_list.size());
    for (const auto& hardware : hardware_list) {
        copies.push_back(std::make_shared<Hardware>(*hardware));
    }
    // A record without measurements scores NaN, which "<" cannot order; ranking such records
    // first keeps the comparison a strict weak order, and so the sort well-defined.
    std::vector<std::pair<float, std::shared_ptr<Hardware>>> keyed;
    keyed.reserve(copies.size());
    for (auto& copy : copies) {
        keyed.emplace_back(Hardware::score(*copy), std::move(copy));
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        const bool a_nan = std::isnan(a.first);
        const bool b_nan = std::isnan(b.first);
        if (a_nan || b_nan) {
            return a_nan && !b_nan;
        }
        return a.first < b.first;
    });
    copies.clear();
    for (auto& [score, copy] : keyed) {
        copies.push_back(std::move(copy));
    }
    return copies;
}

} // namespace velgrane::benchmark
