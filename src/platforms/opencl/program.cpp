/*
 * Takes OpenCL kernel source out of the running program and turns it into built programs, keeping
 * compiled binaries in a private folder so that later runs can skip the compiler. An entry is
 * named by hashes of the source text and the device name. Checking for an entry, filling it and
 * building from it each take an in-process mutex first and then a lock against other processes.
 * build_program prefers the stored binary and compiles the source when none is usable.
 */
#include "src/platforms/opencl/program.h"

#include "gpu/core/string_hash.h"
#include "gpu/program_cache_dir.h"
#include "src/platforms/opencl/binary_cache_entry.h"
#include "src/platforms/opencl/build_lock.h"
#include "src/platforms/opencl/embedded_library.h"
#include "platform/stale_temporaries.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velgrane::opencl {

namespace {

std::mutex& build_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// These count builds, not programs. With an empty, writable cache, build_and_cache_binary followed
// by build_program gives 1 from source and 1 from binary; if nothing can be stored, it gives 2
// from source.
std::atomic<std::uint64_t> built_from_source{0};
std::atomic<std::uint64_t> built_from_binary{0};

// Asks for the size first and then for the text. If the first query fails, size stays 0 and the
// log is empty.
std::string build_log(cl_program program, cl_device_id device)
{
    std::size_t size = 0;
    clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
    std::string log(size, '\0');
    if (size > 0) {
        clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr);
    }
    return log;
}

std::string build_failure(cl_program program, cl_device_id device, const std::string& head)
{
    const std::string log = build_log(program, device);
    return head + ": \n[" + std::to_string(log.size()) + "] " + log;
}

cl_program create_from_source(const Context& context, const std::string& source)
{
    const char* text = source.data();
    const std::size_t length = source.size();
    cl_int code = CL_SUCCESS;
    cl_program program = clCreateProgramWithSource(context.get_context(), 1, &text, &length, &code);
    if (code != CL_SUCCESS || !program) {
        throw std::runtime_error("Unable to create OpenCL program from exampleKernel");
    }
    return program;
}

// The cache entry of the source on the context's device. An empty folder setting means the user
// has no home: an error, as for the user container, rather than a folder at the root.
std::string cache_path(const Context& context, const std::string& source)
{
    const std::string folder = get_cache_dir();
    if (folder.empty()) {
        throw std::runtime_error("there is no folder for the OpenCL program cache: set XDG_CACHE_HOME or HOME");
    }
    return folder + "/" + cached_binary_name(context, source);
}

// A checked binary from a folder only this user can write to; nothing otherwise.
std::optional<std::vector<unsigned char>> cached_binary(const Context& context, const std::string& source)
{
    const std::string folder = get_cache_dir();
    if (!context.get_device() || !is_private_folder(folder)) {
        return std::nullopt;
    }
    // What writes of an earlier run cut short left there.
    platform::remove_stale_temporaries_once(folder);
    return read_cache_entry(cache_path(context, source));
}

void write_cache_file(const std::string& path, const std::vector<unsigned char>& binary)
{
    // The file name is made of hex digits and an underscore, so the last slash is the one
    // cache_path put in.
    const std::string folder = path.substr(0, path.rfind('/'));
    make_private_folders(folder);
    // A folder others may write to is left alone: nothing from it would be loaded.
    if (is_private_folder(folder)) {
        write_cache_entry(path, binary);
    }
}

// Builds a program made from a cached binary; null (and nothing left behind) when the runtime
// refuses the binary.
cl_program build_from_binary(const Context& context, const std::vector<unsigned char>& binary)
{
    cl_device_id device = context.get_device();
    const unsigned char* data = binary.data();
    const std::size_t length = binary.size();
    cl_int status = CL_SUCCESS;
    cl_int code = CL_SUCCESS;
    cl_program program = clCreateProgramWithBinary(
        context.get_context(), 1, &device, &length, &data, &status, &code);
    if (code != CL_SUCCESS || !program) {
        return nullptr;
    }
    // A program made from a binary still has to be built before kernels can be created from it.
    if (clBuildProgram(program, 1, &device, build_options, nullptr, nullptr) != CL_SUCCESS) {
        clReleaseProgram(program);
        return nullptr;
    }
    ++built_from_binary;
    return program;
}

void build_and_cache_binary_locked(const Context& context, const std::string& source)
{
    cl_device_id device = context.get_device();
    if (!device) {
        return;
    }
    // Worked out before any compiling, so a missing cache folder throws here and no compiler time
    // is spent.
    const std::string path = cache_path(context, source);
    // Another process may have written the entry while this one waited for the build lock.
    if (cached_binary(context, source)) {
        return;
    }
    cl_program program = create_from_source(context, source);
    // Frees the program on every way out, the throws below included. This program serves only to
    // yield the binary; build_program makes the one that kernels come from.
    struct Release {
        cl_program program;
        ~Release() { clReleaseProgram(program); }
    } release{program};
    if (clBuildProgram(program, 1, &device, build_options, nullptr, nullptr) != CL_SUCCESS) {
        throw std::runtime_error(build_failure(program, device, "Unable to build OpenCL program from: '"));
    }
    ++built_from_source;
    cl_uint devices = 0;
    if (clGetProgramInfo(program, CL_PROGRAM_NUM_DEVICES, sizeof(devices), &devices, nullptr) != CL_SUCCESS
        || devices == 0) {
        throw std::runtime_error("Unable to get CL_PROGRAM_NUM_DEVICES");
    }
    std::vector<std::size_t> sizes(devices);
    if (clGetProgramInfo(program, CL_PROGRAM_BINARY_SIZES, sizeof(std::size_t) * devices, sizes.data(),
            nullptr) != CL_SUCCESS) {
        throw std::runtime_error("Unable to get CL_PROGRAM_BINARY_SIZES");
    }
    // The runtime writes each binary to the pointer given for its device, so the buffers need
    // their full sizes before the CL_PROGRAM_BINARIES query.
    std::vector<std::vector<unsigned char>> binaries(devices);
    std::vector<unsigned char*> pointers(devices);
    for (cl_uint i = 0; i < devices; ++i) {
        binaries[i].resize(sizes[i]);
        pointers[i] = binaries[i].data();
    }
    if (clGetProgramInfo(program, CL_PROGRAM_BINARIES, sizeof(unsigned char*) * devices,
            pointers.data(), nullptr) != CL_SUCCESS) {
        throw std::runtime_error("Unable to get CL_PROGRAM_BINARIES");
    }
    // A context made by gpu_device_item has one device, so the first binary is the one of the
    // device built for.
    write_cache_file(path, binaries[0]);
}

} // namespace

std::uint64_t embedded_source(std::string& text)
{
    text.assign(reinterpret_cast<const char*>(velgrane_opencl_library_data),
        velgrane_opencl_library_length);
    return hash::fnv1a(text);
}

std::string find_embedded_source(const std::string& library_path)
{
    // The path kernels/blur.cl becomes the symbol kernels_blur_cl, with its length under
    // kernels_blur_cl_len.
    auto symbol_of = [](std::string name) {
        for (char& c : name) {
            if (c == '.' || c == '/') {
                c = '_';
            }
        }
        return name;
    };
    const std::string data_name = symbol_of(library_path);
    const std::string length_name = symbol_of(library_path + "_len");
    auto fail = [&](const char* reason) {
        return std::runtime_error(
            "could not find embedded opencl code for '" + library_path + "' error: " + reason);
    };
    void* self = ::dlopen(nullptr, RTLD_NOW);
    if (!self) {
        throw fail("embedding source is corrupted");
    }
    // Closing the handle does not unload the running program, so pointers to its data stay good
    // after dlclose.
    const void* data = ::dlsym(self, data_name.c_str());
    const void* length = ::dlsym(self, length_name.c_str());
    ::dlclose(self);
    if (!data) {
        throw fail("kernel source is not found");
    }
    if (!length) {
        throw fail("kernel source size is wrong");
    }
    // The length symbol has to be a 32-bit value. The text is copied by that length and needs no
    // terminator.
    return std::string(static_cast<const char*>(data), *static_cast<const std::uint32_t*>(length));
}

std::string get_device_name(cl_device_id device)
{
    // Zeroed, with one byte held back from the query, so the name stays terminated; a failed query
    // gives an empty name.
    char buffer[1024] = {};
    clGetDeviceInfo(device, CL_DEVICE_NAME, sizeof(buffer) - 1, buffer, nullptr);
    return buffer;
}

std::string format_cached_binary_name(std::uint64_t source_hash, std::uint64_t device_name_hash)
{
    char name[64];
    // The hashes 0x2a and 0x1f give 000000000000002a_1f. The longest name has 16 + 1 + 16
    // characters and fits the array.
    std::snprintf(name, sizeof(name), "%016" PRIx64 "_%" PRIx64, source_hash, device_name_hash);
    return name;
}

std::string cached_binary_name(const Context& context, const std::string& source)
{
    return format_cached_binary_name(
        hash::fnv1a(source), hash::fnv1a(get_device_name(context.get_device())));
}

// The answer can be out of date once the locks are dropped, so the functions that build look for
// the entry again under their own locks.
bool has_cached_binary(const Context& context, const std::string& source)
{
    std::lock_guard lock(build_mutex());
    const ProcessBuildLock others(cached_binary_name(context, source));
    return cached_binary(context, source).has_value();
}

// The work sits in a separate function because build_mutex is not recursive and build_program
// needs the same step while it holds the mutex.
void build_and_cache_binary(const Context& context, const std::string& source)
{
    std::lock_guard lock(build_mutex());
    const ProcessBuildLock others(cached_binary_name(context, source));
    build_and_cache_binary_locked(context, source);
}

// The caller receives the program's only reference and has to release it. source_key and
// kernel_name go only into the error message.
cl_program build_program(const Context& context, const std::string& source,
    const std::string& source_key, const std::string& kernel_name)
{
    std::lock_guard lock(build_mutex());
    const ProcessBuildLock others(cached_binary_name(context, source));
    cl_device_id device = context.get_device();
    if (const auto binary = cached_binary(context, source)) {
        if (cl_program program = build_from_binary(context, *binary)) {
            return program;
        }
        // A binary of another driver under the same device name: replace it rather than fail
        // on every later run.
        remove_cache_entry(cache_path(context, source));
        // The old entry must be gone before this call, which returns early while a readable one
        // exists. If the new binary is refused as well, the source build below takes over.
        build_and_cache_binary_locked(context, source);
        if (const auto rebuilt = cached_binary(context, source)) {
            if (cl_program program = build_from_binary(context, *rebuilt)) {
                return program;
            }
        }
    }
    cl_program program = create_from_source(context, source);
    if (clBuildProgram(program, 1, &device, build_options, nullptr, nullptr) != CL_SUCCESS) {
        // The log belongs to the program, so the message is put together before the release.
        const std::string message = build_failure(
            program, device, "Unable to build OpenCL program from: '" + source_key + "' on: " + kernel_name);
        clReleaseProgram(program);
        throw std::runtime_error(message);
    }
    ++built_from_source;
    return program;
}

ProgramBuildCounts program_build_counts()
{
    // Two separate reads, so a build that finishes between them may show in one count only.
    return {built_from_source.load(), built_from_binary.load()};
}

} // namespace velgrane::opencl
