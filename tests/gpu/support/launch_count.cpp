/*
 * Counts kernel launches as the difference between two counter snapshots around a callback, and
 * restores the counters' former on or off state even when the callback throws.
 */
#include "tests/gpu/support/launch_count.h"

#include "gpu/device_counters.h"

namespace velgrane::test {

std::uint64_t launches_of(const std::function<void()>& work)
{
    const bool counting = device_counters::enabled();
    device_counters::set_enabled(true);
    const std::uint64_t before = device_counters::snapshot().launches;
    try {
        work();
    } catch (...) {
        device_counters::set_enabled(counting);
        throw;
    }
    const std::uint64_t launches = device_counters::snapshot().launches - before;
    device_counters::set_enabled(counting);
    return launches;
}

} // namespace velgrane::test
