#pragma once

#include <cstdint>

// The preprocessed kernel library, linked in from a generated assembler file.
extern "C" {
extern const unsigned char velgrane_opencl_library_data[];
extern const std::uint32_t velgrane_opencl_library_length;
}
