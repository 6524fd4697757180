#pragma once

// Kernel launches made while some work runs, from the GPU layer's device counters.

#include <cstdint>
#include <functional>

namespace velgrane::test {

// Counts with the counters switched on for the call and leaves them as it found them.
std::uint64_t launches_of(const std::function<void()>& work);

} // namespace velgrane::test
