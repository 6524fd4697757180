#pragma once

#include "src/platforms/opencl/cl_api.h"
#include "src/platforms/opencl/context.h"

#include <cstdint>
#include <string>

// Building OpenCL programs from the kernel library, with an on-disk cache of program binaries
// (one file per source text and device name in the cache folder of gpu/program_cache_dir.h).
// Failures are std::runtime_error.
namespace velgrane::opencl {

inline constexpr const char* build_options =
    "-cl-std=CL2.0 -cl-kernel-arg-info -cl-unsafe-math-optimizations -cl-single-precision-constant";

// Fills the text with the embedded kernel library and returns its string hash.
std::uint64_t embedded_source(std::string& text);

// A source text exported by the running program as two symbols named after the library path
// with '.' and '/' turned into '_': the bytes, and "<name>_len" holding their count (uint32).
std::string find_embedded_source(const std::string& library_path);

// CL_DEVICE_NAME of the device.
std::string get_device_name(cl_device_id device);

// 16 zero-padded hex digits of the source's hash, "_", the device name's hash in hex.
std::string format_cached_binary_name(std::uint64_t source_hash, std::uint64_t device_name_hash);
std::string cached_binary_name(const Context& context, const std::string& source);
// True when the cache folder is private to the user and holds a whole entry for the source (a
// damaged entry is removed on the way, binary_cache_entry.h).
bool has_cached_binary(const Context& context, const std::string& source);

// Compiles the source for the queue's device and stores the binary with its check file; a
// file that cannot be written is skipped, and an entry another process wrote meanwhile is kept.
void build_and_cache_binary(const Context& context, const std::string& source);

// A built program: from the cached binary when there is a whole one, else from the source. A
// cached binary that the runtime refuses is deleted, the source compiled and cached again.
cl_program build_program(const Context& context, const std::string& source,
    const std::string& source_key, const std::string& kernel_name);

// How many programs this process has built, by origin.
struct ProgramBuildCounts {
    std::uint64_t from_source = 0;
    std::uint64_t from_binary = 0;
};
ProgramBuildCounts program_build_counts();

} // namespace velgrane::opencl
