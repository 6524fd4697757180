#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velgrane {

namespace impl {
class gpu_device_cache;
}

// The process-wide list of GPU devices, each with a pool of command queues. Device handles
// and queues are opaque; handles stay valid for the life of the process.
class gpu_device_cache {
public:
    // Device kinds, as bits of a mask.
    enum Kind : int { gpu = 2, cpu = 4, other = 8 };

    // Made on first call; a failing enumeration throws std::runtime_error and the next call
    // tries again.
    static gpu_device_cache& instance();

    virtual ~gpu_device_cache();

    virtual std::vector<const void*> get_device_list(int kind_mask) const;
    // GPU and CPU devices.
    virtual std::vector<const void*> get_device_list() const;
    virtual const void* get_device(std::int64_t id) const;
    // Null when there is no device.
    virtual const void* get_default_device() const;
    // A free queue of the device, now lent until it is returned; null for an unknown id.
    virtual const void* get_command_queue(std::int64_t device_id);
    virtual const void* get_default_command_queue();
    // True when the queue belongs to the cache; it is free again.
    virtual bool return_command_queue(const void* command_queue);
    // A free queue of the same device and context as command_queue, so the two can share
    // textures and order each other's commands (QueueBranch), now lent until it is returned;
    // null when that context has no free queue or the queue is not the cache's.
    virtual const void* get_command_queue_beside(const void* command_queue);

protected:
    gpu_device_cache();

private:
    std::shared_ptr<impl::gpu_device_cache> impl_;
};

namespace device {

// -1 for a null handle.
std::int64_t get_id(const void* device) noexcept;
// The display name; "unknown" for a null handle.
std::string get_name(const void* device);

} // namespace device

} // namespace velgrane
