// The OpenCL implementation of the hooks of gpu/backend.h.
#include "gpu/backend.h"

#include "src/platforms/opencl/context.h"
#include "src/platforms/opencl/device_cache.h"
#include "src/platforms/opencl/function.h"
#include "src/platforms/opencl/memory_holder.h"
#include "src/platforms/opencl/texture_holder.h"

#include <stdexcept>
#include <string>

namespace velgrane::backend {

std::shared_ptr<impl::Command> make_command(const void* command_queue, bool wait_until_completed)
{
    return std::make_shared<opencl::Command>(command_queue, wait_until_completed);
}

std::shared_ptr<impl::Function> make_function(const std::shared_ptr<impl::Command>& command,
    const std::string& kernel_name, const std::string& library_path)
{
    // The cast gives null both for an empty pointer and for a command of another backend, so the
    // one test below covers both before the function is built.
    auto opencl_command = std::dynamic_pointer_cast<opencl::Command>(command);
    if (!opencl_command) {
        throw std::runtime_error("Kernel " + kernel_name + " needs a command of the OpenCL backend");
    }
    return std::make_shared<opencl::Function>(opencl_command, kernel_name, library_path);
}

std::shared_ptr<TextureHolder> make_texture_holder(const void* command_queue,
    const TextureDesc& desc, const void* from_memory, bool is_device_buffer)
{
    return std::make_shared<opencl::TextureHolder>(command_queue, desc, from_memory, is_device_buffer);
}

std::shared_ptr<MemoryHolder> make_memory_holder(
    const void* command_queue, const void* buffer, std::size_t length, int mem_flags)
{
    return std::make_shared<opencl::MemoryHolder>(command_queue, buffer, length, mem_flags);
}

std::shared_ptr<impl::gpu_device_cache> make_device_cache()
{
    return std::make_shared<opencl::DeviceCache>();
}

// Makes work enqueued later on waiting_queue start only after the work already enqueued on
// signalling_queue. The ordering happens on the device, and the host does not wait for that work
// to finish. Both queues must share one OpenCL context, since an event is valid in a wait list
// only within its own context.
void order_queue_after(const void* waiting_queue, const void* signalling_queue)
{
    auto* waiting = static_cast<cl_command_queue>(const_cast<void*>(waiting_queue));
    auto* signalling = static_cast<cl_command_queue>(const_cast<void*>(signalling_queue));
    cl_event marker = nullptr;
    // An empty wait list makes the marker complete after all commands enqueued earlier on this
    // queue, so no individual events have to be collected.
    cl_int code = clEnqueueMarkerWithWaitList(signalling, 0, nullptr, &marker);
    if (code != CL_SUCCESS) {
        throw std::runtime_error("Unable to enqueue marker error code: " + std::to_string(code));
    }
    // A queue that waits for another queue's event needs that queue flushed to be sure the
    // event is ever reached.
    code = clFlush(signalling);
    // A failed flush skips the barrier but does not throw yet: the marker must be released first
    // on both paths.
    if (code == CL_SUCCESS) {
        code = clEnqueueBarrierWithWaitList(waiting, 1, &marker, nullptr);
    }
    // The barrier keeps its own reference while it waits.
    clReleaseEvent(marker);
    // Here code holds the failure of the flush or, if that succeeded, of the barrier, so one
    // message serves both.
    if (code != CL_SUCCESS) {
        throw std::runtime_error("Unable to order command queues error code: " + std::to_string(code));
    }
}

void release_programs() { opencl::release_function_caches(); }

std::int64_t device_id(const void* device) noexcept { return opencl::device_id(device); }

std::string device_name(const void* device) { return opencl::device_display_name(device); }

std::size_t record_flag_size() noexcept { return 4; }

} // namespace velgrane::backend
