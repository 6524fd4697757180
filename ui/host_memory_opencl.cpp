/*
 * Hands out the address of the OpenCL platform's own flag, so writes through it take effect there.
 */
#include "ui/host_memory_switch.h"

#include "src/platforms/opencl/host_memory.h"

namespace velgrane::benchmark {

std::atomic<bool>* host_memory_switch()
{
    return &opencl::use_host_memory;
}

} // namespace velgrane::benchmark
