#pragma once

#include "gpu/backend.h"
#include "gpu/queue_pool.h"
#include "src/platforms/opencl/cl_helper.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velgrane::opencl {

struct gpu_command_queue_item {
    bool busy = false;
    cl_command_queue queue = nullptr;
    ~gpu_command_queue_item();
};

// One context of a device with its pool of queues.
struct gpu_device_item {
    static constexpr int queue_count = 16;

    std::shared_ptr<clHelper::Device> device;
    cl_context context = nullptr;
    std::vector<std::shared_ptr<gpu_command_queue_item>> queues;
    std::mutex mutex;  // guards the busy flags

    // A new context with its queues; std::runtime_error naming the device on failure.
    explicit gpu_device_item(std::shared_ptr<clHelper::Device> device);
    ~gpu_device_item();
};

// Device kind bits (2 GPU, 4 CPU, 8 other) of a CL_DEVICE_TYPE value.
int kind_of(cl_device_type type) noexcept;
// Kind of a device handle; 8 for null or a failed query.
int device_kind(const void* device) noexcept;
std::int64_t device_id(const void* device) noexcept;
// vendor + ": " + name; "unknown" for null.
std::string device_display_name(const void* device);

class DeviceCache final : public impl::gpu_device_cache {
public:
    // Enumerates every device of every platform and makes a context with queues for each.
    DeviceCache();
    ~DeviceCache() override;

    std::vector<const void*> get_device_list(int kind_mask) const override;
    const void* get_device(std::int64_t id) const override;
    // The device of the last item: the last device enumerated, or the device that most
    // recently needed a further context.
    const void* get_default_device() const override;
    const void* get_command_queue(std::int64_t device_id) override;
    bool return_command_queue(const void* command_queue) override;
    const void* get_command_queue_beside(const void* command_queue) override;

private:
    using QueuePool = velgrane::QueuePool<&gpu_command_queue_item::busy, &gpu_command_queue_item::queue>;

    std::vector<std::shared_ptr<gpu_device_item>> items_;
    std::vector<std::shared_ptr<clHelper::Device>> devices_;
    mutable std::mutex items_mutex_;
};

} // namespace velgrane::opencl
