// The CUDA implementation of the hooks of gpu/backend.h.
#include "gpu/backend.h"

#include "src/platforms/cuda/check.h"
#include "src/platforms/cuda/context.h"
#include "src/platforms/cuda/device_cache.h"
#include "src/platforms/cuda/function.h"
#include "src/platforms/cuda/memory_holder.h"
#include "src/platforms/cuda/texture_holder.h"

#include <stdexcept>

// Asks hybrid-graphics drivers to run the program on the NVIDIA GPU; the link exports it from
// the program.
extern "C" __attribute__((visibility("default"), used)) const int NvOptimusEnablementCuda = 1;

namespace velgrane::backend {

std::shared_ptr<impl::Command> make_command(const void* command_queue, bool wait_until_completed)
{
    return std::make_shared<cuda::Command>(command_queue, wait_until_completed);
}

std::shared_ptr<impl::Function> make_function(const std::shared_ptr<impl::Command>& command,
    const std::string& kernel_name, const std::string& library_path)
{
    auto cuda_command = std::dynamic_pointer_cast<cuda::Command>(command);
    if (!cuda_command) {
        throw std::runtime_error("Kernel " + kernel_name + " needs a command of the CUDA backend");
    }
    return std::make_shared<cuda::Function>(cuda_command, kernel_name, library_path);
}

std::shared_ptr<TextureHolder> make_texture_holder(const void* command_queue,
    const TextureDesc& desc, const void* from_memory, bool is_device_buffer)
{
    return std::make_shared<cuda::TextureHolder>(command_queue, desc, from_memory, is_device_buffer);
}

std::shared_ptr<MemoryHolder> make_memory_holder(
    const void* command_queue, const void* buffer, std::size_t length, int)
{
    return std::make_shared<cuda::MemoryHolder>(command_queue, buffer, length);
}

std::shared_ptr<impl::gpu_device_cache> make_device_cache()
{
    return std::make_shared<cuda::DeviceCache>();
}

void order_queue_after(const void* waiting_queue, const void* signalling_queue)
{
    const cuda::Context waiting(waiting_queue);
    const auto signalling = static_cast<cudaStream_t>(const_cast<void*>(signalling_queue));
    cuda::ContextScope scope(waiting);
    cuda::driver::CUevent event = nullptr;
    VLGR_CHECK_CUDA(cuda::driver::cuEventCreate(&event, cuda::driver::event_disable_timing),
        "cuEventCreate(&event, CU_EVENT_DISABLE_TIMING)", "");
    cuda::driver::Result result = cuda::driver::cuEventRecord(event, signalling);
    if (result == cuda::driver::success) {
        result = cuda::driver::cuStreamWaitEvent(waiting.get_cu_command_queue(), event, 0);
    }
    // The wait keeps what it needs of the event: destroying it now frees it once reached.
    cuda::driver::cuEventDestroy(event);
    VLGR_CHECK_CUDA(result, "cuStreamWaitEvent(waiting, event, 0)", "");
    scope.pop();
}

// Modules belong to their context and go with it when the device cache ends.
void release_programs() {}

std::int64_t device_id(const void* device) noexcept { return cuda::device_id(device); }

std::string device_name(const void* device) { return cuda::device_display_name(device); }

std::size_t record_flag_size() noexcept { return 1; }

} // namespace velgrane::backend
