#pragma once

#include <atomic>

namespace velgrane::benchmark {

// The backend's host-memory allocation flag that the options panel shows, or null when the
// program's backend has none (the panel then has no host-memory row). Defined once per backend
// by the library the program links: velgrane_ui_opencl or velgrane_ui_cuda.
std::atomic<bool>* host_memory_switch();

} // namespace velgrane::benchmark
