#pragma once

#include "gpu/backend.h"
#include "gpu/queue_pool.h"
#include "src/platforms/cuda/driver_api.h"

#include <driver_types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace velgrane::cuda {

struct device_helper {
    int id = 0;
    cudaDeviceProp properties{};
};

struct gpu_command_queue_item {
    bool in_use = false;
    cudaStream_t command_queue = nullptr;
};

// One CUDA context of a device with its pool of streams; a device handle of this backend is
// the address of one.
struct gpu_device_item {
    static constexpr int queue_count = 16;

    std::shared_ptr<device_helper> device;
    driver::CUcontext context = nullptr;
    std::vector<std::shared_ptr<gpu_command_queue_item>> queues;
    std::mutex mutex; // guards the in_use flags

    // A new context with its streams; the CUDA check's std::runtime_error on failure, with
    // whatever was made released again.
    explicit gpu_device_item(int ordinal);
    ~gpu_device_item();
    gpu_device_item(const gpu_device_item&) = delete;
    gpu_device_item& operator=(const gpu_device_item&) = delete;
};

// Index of the device with the most multiprocessors; the first on a tie, 0 when none has any.
std::size_t default_device_index(const std::vector<int>& multiprocessor_counts);

std::int64_t device_id(const void* device) noexcept;
// The device name of the properties; "unknown" for null.
std::string device_display_name(const void* device);

class DeviceCache final : public impl::gpu_device_cache {
public:
    // Every CUDA device with one context each; none when the driver or a device is missing.
    DeviceCache();

    // Every CUDA device is a GPU: a mask with the GPU bit lists all items.
    std::vector<const void*> get_device_list(int kind_mask) const override;
    const void* get_device(std::int64_t id) const override;
    const void* get_default_device() const override;
    // When the device's queues are all lent, a further context with its own queues is made
    // for it (the device is then listed twice).
    const void* get_command_queue(std::int64_t device_id) override;
    bool return_command_queue(const void* command_queue) override;
    const void* get_command_queue_beside(const void* command_queue) override;

private:
    using QueuePool = velgrane::QueuePool<&gpu_command_queue_item::in_use, &gpu_command_queue_item::command_queue>;

    std::vector<std::shared_ptr<gpu_device_item>> items_;
    std::size_t default_index_ = 0;
    // Guards the item list, which grows when a device runs out of queues.
    mutable std::mutex items_mutex_;
};

} // namespace velgrane::cuda
