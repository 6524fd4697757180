#pragma once

// How many kernel launches and memory objects the program asks of OpenCL: the benchmark
// program defines the loader's entry points itself, counts and forwards each call.

#include <cstdint>

namespace velgrane::bench {

struct OpenClCalls {
    std::uint64_t launches = 0;
    std::uint64_t images = 0;
    std::uint64_t buffers = 0;
};

OpenClCalls opencl_calls();
OpenClCalls operator-(const OpenClCalls& a, const OpenClCalls& b);

} // namespace velgrane::bench
