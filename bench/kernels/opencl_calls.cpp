/*
 * Defines three OpenCL entry points in the program itself, so calls that bind to them are counted
 * and then forwarded to the next definition in symbol search order. The atomic counters only grow,
 * so a caller measures a stretch of work by subtracting two snapshots.
 */
#include "bench/kernels/opencl_calls.h"

#include <CL/cl.h>
#include <dlfcn.h>

#include <atomic>
#include <stdexcept>

namespace {

std::atomic<std::uint64_t> launches{0};
std::atomic<std::uint64_t> images{0};
std::atomic<std::uint64_t> buffers{0};

// The loader's own entry point, found past this program's definition.
template <typename F>
F next(const char* name, F)
{
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        throw std::runtime_error(std::string("no OpenCL entry point ") + name);
    }
    return reinterpret_cast<F>(symbol);
}

} // namespace

extern "C" {

cl_int clEnqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel, cl_uint dimensions,
    const size_t* offset, const size_t* global, const size_t* local, cl_uint waits,
    const cl_event* wait_list, cl_event* event)
{
    // Resolved on the first call and reused afterwards.
    static const auto real = next("clEnqueueNDRangeKernel", &clEnqueueNDRangeKernel);
    // Counted before forwarding, so a launch that OpenCL rejects counts too.
    ++launches;
    return real(queue, kernel, dimensions, offset, global, local, waits, wait_list, event);
}

cl_mem clCreateImage(cl_context context, cl_mem_flags flags, const cl_image_format* format,
    const cl_image_desc* desc, void* host, cl_int* error)
{
    static const auto real = next("clCreateImage", &clCreateImage);
    ++images;
    return real(context, flags, format, desc, host, error);
}

cl_mem clCreateBuffer(cl_context context, cl_mem_flags flags, size_t size, void* host, cl_int* error)
{
    static const auto real = next("clCreateBuffer", &clCreateBuffer);
    ++buffers;
    return real(context, flags, size, host, error);
}

} // extern "C"

namespace velgrane::bench {

// Three separate loads, not one atomic snapshot across threads.
OpenClCalls opencl_calls() { return {launches.load(), images.load(), buffers.load()}; }

OpenClCalls operator-(const OpenClCalls& a, const OpenClCalls& b)
{
    // The later snapshot goes first; the unsigned fields would wrap otherwise.
    return {a.launches - b.launches, a.images - b.images, a.buffers - b.buffers};
}

} // namespace velgrane::bench
