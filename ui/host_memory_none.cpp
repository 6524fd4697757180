/*
 * Gives the null answer for a backend without a host-memory flag.
 */
#include "ui/host_memory_switch.h"

namespace velgrane::benchmark {

std::atomic<bool>* host_memory_switch()
{
    return nullptr;
}

} // namespace velgrane::benchmark
