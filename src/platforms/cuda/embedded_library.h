#pragma once

#include <cstdint>
#include <string>

// The kernel library, a CUDA fat binary, linked in from a generated assembler file.
extern "C" {
extern const unsigned char velgrane_cuda_library_data[];
extern const std::int32_t velgrane_cuda_library_length;
}

namespace velgrane::cuda {

// Copies the embedded library into bytes and returns its 64-bit FNV-1a hash.
std::uint64_t embedded_library(std::string& bytes);

} // namespace velgrane::cuda
