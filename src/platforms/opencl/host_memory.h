#pragma once

#include <atomic>

namespace velgrane::opencl {

// Images and buffers made while this is set ask the runtime for host-accessible memory; those
// that exist keep theirs. Set from the interface thread, read wherever GPU memory is made.
extern std::atomic<bool> use_host_memory;

} // namespace velgrane::opencl
