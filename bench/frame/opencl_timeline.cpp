/*
 * Defines OpenCL entry points under their own names, so the program's calls land here first and
 * are forwarded to the next definition the dynamic linker finds. While recording, each successful
 * launch or copy leaves a retained event and its shape in a shared list, in the order the enqueues
 * returned. Stopping takes that list, waits for each event and turns its profiling times into
 * commands. A mutex guards the list and the recording flag; the tag and the count of blocking
 * calls are atomics, touched without it.
 */
#include "bench/frame/opencl_timeline.h"

#ifndef CL_USE_DEPRECATED_OPENCL_1_2_APIS
#define CL_USE_DEPRECATED_OPENCL_1_2_APIS
#endif
#include <CL/cl.h>
#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace {

// One recorded command between its enqueue and stop_recording(). It owns one reference to `event`
// and, for a launch, one to `kernel`; stop_recording() gives both back.
struct Pending {
    cl_event event;
    cl_kernel kernel;  // null for a copy
    const char* copy_kind;
    int tag;
    std::uint64_t work_items;
    unsigned dimensions;
    std::uint64_t global[3];
    std::uint64_t local[3];
};

// Guards `recording` and `pending` together, so nothing is added to the list once stop_recording()
// has taken it.
std::mutex mutex;
bool recording = false;
std::vector<Pending> pending;
std::atomic<int> current_tag{0};
std::atomic<std::uint64_t> blocking{0};

// The loader's own entry point, found past this program's definition.
template <typename F>
F next(const char* name, F)
{
    // RTLD_NEXT searches only the objects after this one; an ordinary lookup could return the
    // wrapper itself, which would then call itself without end. The second parameter is unnamed
    // because it serves only to deduce the function type.
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        throw std::runtime_error(std::string("no OpenCL entry point ") + name);
    }
    return reinterpret_cast<F>(symbol);
}

// The event to hand the runtime: the caller's, or one of ours while recording.
cl_event* event_slot(cl_event* caller, cl_event& own)
{
    // A caller's event is used whether or not recording is on, since the caller expects it filled;
    // keep() then takes its own reference.
    if (caller) {
        return caller;
    }
    std::lock_guard lock(mutex);
    return recording ? &own : nullptr;
}

struct Shape {
    unsigned dimensions = 0;
    std::uint64_t global[3] = {1, 1, 1};
    std::uint64_t local[3] = {0, 0, 0};
};

// Unused dimensions keep their defaults: a 2D launch of 1920 x 1080 with a null local size gives
// global {1920, 1080, 1} and local {0, 0, 0}.
Shape shape_of(cl_uint dimensions, const std::size_t* global, const std::size_t* local)
{
    Shape shape;
    shape.dimensions = dimensions;
    for (cl_uint i = 0; i < dimensions && i < 3; ++i) {
        shape.global[i] = global ? global[i] : 1;
        shape.local[i] = local ? local[i] : 0;
    }
    return shape;
}

void keep(cl_event* caller, cl_event own, cl_kernel kernel, const char* copy_kind, std::uint64_t work_items,
    const Shape& shape = {})
{
    cl_event event = caller ? *caller : own;
    // Null when the caller asked for no event and recording was off at the enqueue, so there is
    // nothing to keep.
    if (!event) {
        return;
    }
    std::lock_guard lock(mutex);
    // Recording may have stopped between event_slot() and here. An event made for us then has no
    // other owner and must be released, while the caller's is left alone.
    if (!recording) {
        if (!caller) {
            clReleaseEvent(event);
        }
        return;
    }
    // The caller will release its own reference, so the list needs another. Our own event already
    // arrives with the one the enqueue gave it.
    if (caller) {
        clRetainEvent(event);
    }
    // Keeps the kernel alive until its name is read, even if the program releases it right after
    // the launch.
    if (kernel) {
        clRetainKernel(kernel);
    }
    // The tag is read after the enqueue returns, so set_tag() has to come before the launches it
    // marks.
    pending.push_back({event, kernel, copy_kind, current_tag.load(), work_items, shape.dimensions,
        {shape.global[0], shape.global[1], shape.global[2]}, {shape.local[0], shape.local[1], shape.local[2]}});
}

// A copy region of 1920 x 1080 x 1 gives 2073600; null sizes count as 1 each.
std::uint64_t product(const std::size_t* sizes, cl_uint count)
{
    std::uint64_t n = 1;
    for (cl_uint i = 0; i < count; ++i) {
        n *= sizes ? sizes[i] : 1;
    }
    return n;
}

} // namespace

extern "C" {

// Profiling is added to whatever properties the caller asked for, because without it the events of
// the queue have no start and end times to read.
cl_command_queue clCreateCommandQueue(
    cl_context context, cl_device_id device, cl_command_queue_properties properties, cl_int* error)
{
    static const auto real = next("clCreateCommandQueue", &clCreateCommandQueue);
    return real(context, device, properties | CL_QUEUE_PROFILING_ENABLE, error);
}

cl_int clEnqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel, cl_uint dimensions,
    const size_t* offset, const size_t* global, const size_t* local, cl_uint waits,
    const cl_event* wait_list, cl_event* event)
{
    static const auto real = next("clEnqueueNDRangeKernel", &clEnqueueNDRangeKernel);
    cl_event own = nullptr;
    // `own` is filled during this call, so keep() can read it only afterwards, and only on
    // success.
    const cl_int code = real(queue, kernel, dimensions, offset, global, local, waits, wait_list, event_slot(event, own));
    if (code == CL_SUCCESS) {
        keep(event, own, kernel, nullptr, product(global, dimensions), shape_of(dimensions, global, local));
    }
    return code;
}

cl_int clEnqueueCopyImage(cl_command_queue queue, cl_mem source, cl_mem destination,
    const size_t* source_origin, const size_t* destination_origin, const size_t* region,
    cl_uint waits, const cl_event* wait_list, cl_event* event)
{
    static const auto real = next("clEnqueueCopyImage", &clEnqueueCopyImage);
    cl_event own = nullptr;
    const cl_int code = real(queue, source, destination, source_origin, destination_origin, region,
        waits, wait_list, event_slot(event, own));
    if (code == CL_SUCCESS) {
        keep(event, own, nullptr, "copy image", product(region, 3));
    }
    return code;
}

cl_int clEnqueueCopyBufferToImage(cl_command_queue queue, cl_mem source, cl_mem destination,
    size_t offset, const size_t* origin, const size_t* region, cl_uint waits,
    const cl_event* wait_list, cl_event* event)
{
    static const auto real = next("clEnqueueCopyBufferToImage", &clEnqueueCopyBufferToImage);
    cl_event own = nullptr;
    const cl_int code = real(queue, source, destination, offset, origin, region, waits, wait_list,
        event_slot(event, own));
    if (code == CL_SUCCESS) {
        keep(event, own, nullptr, "copy buffer to image", product(region, 3));
    }
    return code;
}

cl_int clEnqueueCopyImageToBuffer(cl_command_queue queue, cl_mem source, cl_mem destination,
    const size_t* origin, const size_t* region, size_t offset, cl_uint waits,
    const cl_event* wait_list, cl_event* event)
{
    static const auto real = next("clEnqueueCopyImageToBuffer", &clEnqueueCopyImageToBuffer);
    cl_event own = nullptr;
    const cl_int code = real(queue, source, destination, origin, region, offset, waits, wait_list,
        event_slot(event, own));
    if (code == CL_SUCCESS) {
        keep(event, own, nullptr, "copy image to buffer", product(region, 3));
    }
    return code;
}

cl_int clFinish(cl_command_queue queue)
{
    static const auto real = next("clFinish", &clFinish);
    // Counted whether or not recording is on, so a caller measures a stretch by the difference of
    // two readings.
    ++blocking;
    return real(queue);
}

cl_int clWaitForEvents(cl_uint count, const cl_event* events)
{
    static const auto real = next("clWaitForEvents", &clWaitForEvents);
    ++blocking;
    return real(count, events);
}

cl_int clEnqueueReadImage(cl_command_queue queue, cl_mem image, cl_bool blocking_read,
    const size_t* origin, const size_t* region, size_t row_pitch, size_t slice_pitch, void* host,
    cl_uint waits, const cl_event* wait_list, cl_event* event)
{
    static const auto real = next("clEnqueueReadImage", &clEnqueueReadImage);
    // A non-blocking read returns without waiting for the device and is not counted. Neither kind
    // enters the timeline.
    if (blocking_read) {
        ++blocking;
    }
    return real(queue, image, blocking_read, origin, region, row_pitch, slice_pitch, host, waits, wait_list, event);
}

cl_int clEnqueueReadBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking_read,
    size_t offset, size_t size, void* host, cl_uint waits, const cl_event* wait_list, cl_event* event)
{
    static const auto real = next("clEnqueueReadBuffer", &clEnqueueReadBuffer);
    if (blocking_read) {
        ++blocking;
    }
    return real(queue, buffer, blocking_read, offset, size, host, waits, wait_list, event);
}

} // extern "C"

namespace velgrane::bench::timeline {

void set_tag(int tag) { current_tag.store(tag); }

void start_recording()
{
    std::lock_guard lock(mutex);
    recording = true;
}

std::vector<Command> stop_recording()
{
    // The runtime's own function, so the waits below do not add to the count of blocking calls.
    static const auto wait = next("clWaitForEvents", &clWaitForEvents);
    std::vector<Pending> taken;
    {
        std::lock_guard lock(mutex);
        recording = false;
        // Leaves the shared list empty for the next recording, and lets the slow waits run without
        // holding the lock.
        taken.swap(pending);
    }
    // Names are looked up once per kernel object, outside the timed frame.
    static std::unordered_map<cl_kernel, std::string> names;
    std::vector<Command> commands;
    commands.reserve(taken.size());
    for (const Pending& p : taken) {
        Command command;
        command.tag = p.tag;
        command.work_items = p.work_items;
        command.dimensions = p.dimensions;
        for (int i = 0; i < 3; ++i) {
            command.global[i] = p.global[i];
            command.local[i] = p.local[i];
        }
        if (p.kernel) {
            auto found = names.find(p.kernel);
            if (found == names.end()) {
                // Zeroed, with its last byte withheld from the call, so the name is always
                // terminated.
                char name[256] = {};
                clGetKernelInfo(p.kernel, CL_KERNEL_FUNCTION_NAME, sizeof(name) - 1, name, nullptr);
                found = names.emplace(p.kernel, name).first;
            }
            command.name = found->second;
            clReleaseKernel(p.kernel);
        } else {
            command.name = p.copy_kind;
        }
        // Profiling times can be read only once the command has completed.
        wait(1, &p.event);
        cl_ulong start = 0;
        cl_ulong end = 0;
        clGetEventProfilingInfo(p.event, CL_PROFILING_COMMAND_START, sizeof(start), &start, nullptr);
        clGetEventProfilingInfo(p.event, CL_PROFILING_COMMAND_END, sizeof(end), &end, nullptr);
        command.start = start;
        command.end = end;
        clReleaseEvent(p.event);
        commands.push_back(std::move(command));
    }
    return commands;
}

std::uint64_t blocking_calls() { return blocking.load(); }

} // namespace velgrane::bench::timeline
