/*
 * Opens an OpenCL context with a fixed set of command queues for each device found at start, and
 * lends the queues out by device id. Callers see devices as opaque pointers to clHelper::Device
 * records that the cache keeps alive, and queues as handles that go back through
 * return_command_queue. The device list is filled once in the constructor, but the item list can
 * grow when a queue is asked for, so lookups and loans hold items_mutex_.
 */
#include "src/platforms/opencl/device_cache.h"

#include <stdexcept>

namespace velgrane::opencl {

gpu_command_queue_item::~gpu_command_queue_item()
{
    if (queue) {
        // Releasing only flushes: work still queued at process exit would run while the
        // runtime's compiler is being torn down, so let it finish first.
        clFinish(queue);
        clReleaseCommandQueue(queue);
    }
}

// When a step fails the destructor does not run, since the object was never completed, so the
// context is given back by hand before the throw. Queues already in the list are finished members
// and release themselves.
gpu_device_item::gpu_device_item(std::shared_ptr<clHelper::Device> device_record)
    : device(std::move(device_record))
{
    cl_int code = CL_SUCCESS;
    cl_device_id id = device->clDeviceID;
    context = clCreateContext(nullptr, 1, &id, nullptr, nullptr, &code);
    if (code != CL_SUCCESS || !context) {
        context = nullptr;
        throw std::runtime_error("Unable to create new OpenCL context for device: " + device->name);
    }
    for (int i = 0; i < queue_count; ++i) {
        auto item = std::make_shared<gpu_command_queue_item>();
        item->queue = clCreateCommandQueue(context, id, 0, &code);
        if (code != CL_SUCCESS || !item->queue) {
            item->queue = nullptr;
            clReleaseContext(context);
            context = nullptr;
            throw std::runtime_error(
                "Unable to create new OpenCL command queue for device: " + device->name);
        }
        queues.push_back(std::move(item));
    }
}

// The queues are members and go after this body. OpenCL keeps a context until the objects attached
// to it are released too, so this reference may be given up first.
gpu_device_item::~gpu_device_item()
{
    if (context) {
        clReleaseContext(context);
    }
}

// A GPU that is also the default device reports 4 | 1 = 5; 5 & 4 is not zero, so it maps to 2.
int kind_of(cl_device_type type) noexcept
{
    // Bits, not equality: a device may carry CL_DEVICE_TYPE_DEFAULT beside its real type.
    if (type & CL_DEVICE_TYPE_GPU) {
        return 2;
    }
    if (type & CL_DEVICE_TYPE_CPU) {
        return 4;
    }
    return 8;
}

int device_kind(const void* device) noexcept
{
    if (!device) {
        return 8;
    }
    cl_device_type type = 0;
    const auto* record = static_cast<const clHelper::Device*>(device);
    if (clGetDeviceInfo(record->clDeviceID, CL_DEVICE_TYPE, sizeof(type), &type, nullptr) != CL_SUCCESS) {
        return 8;
    }
    return kind_of(type);
}

// The id is the handle's address, so it holds only within this process and must not be stored for
// a later run.
std::int64_t device_id(const void* device) noexcept
{
    if (!device) {
        return -1;
    }
    return static_cast<std::int64_t>(
        reinterpret_cast<std::intptr_t>(static_cast<const clHelper::Device*>(device)->clDeviceID));
}

std::string device_display_name(const void* device)
{
    if (!device) {
        return "unknown";
    }
    const auto* record = static_cast<const clHelper::Device*>(device);
    return record->vendor + ": " + record->name;
}

DeviceCache::DeviceCache() : devices_(clHelper::get_all_devices())
{
    for (const auto& device : devices_) {
        items_.push_back(std::make_shared<gpu_device_item>(device));
    }
}

DeviceCache::~DeviceCache() = default;

std::vector<const void*> DeviceCache::get_device_list(int kind_mask) const
{
    // No lock is needed, as devices_ does not change after construction. A mask of 6 takes GPUs
    // (2) and CPUs (4).
    std::vector<const void*> list;
    for (const auto& device : devices_) {
        if (device_kind(device.get()) & kind_mask) {
            list.push_back(device.get());
        }
    }
    return list;
}

const void* DeviceCache::get_device(std::int64_t id) const
{
    std::lock_guard lock(items_mutex_);
    for (const auto& item : items_) {
        // A record without a handle would have the id 0; the null check keeps a lookup of 0 from
        // matching it.
        if (item->device->clDeviceID && device_id(item->device.get()) == id) {
            return item->device.get();
        }
    }
    return nullptr;
}

const void* DeviceCache::get_default_device() const
{
    std::lock_guard lock(items_mutex_);
    return items_.empty() ? nullptr : items_.back()->device.get();
}

const void* DeviceCache::get_command_queue(std::int64_t id)
{
    std::lock_guard lock(items_mutex_);
    return QueuePool::lend(
        items_,
        [id](const gpu_device_item& item) {
            return item.device->clDeviceID && device_id(item.device.get()) == id;
        },
        [&]() -> std::shared_ptr<gpu_device_item> {
            // Makes a further item for the device, with its own context and queues, or null when
            // no device has the id.
            for (const auto& device : devices_) {
                if (device->clDeviceID && device_id(device.get()) == id) {
                    return std::make_shared<gpu_device_item>(device);
                }
            }
            return nullptr;
        });
}

bool DeviceCache::return_command_queue(const void* command_queue)
{
    std::lock_guard lock(items_mutex_);
    return QueuePool::give_back(items_, command_queue);
}

const void* DeviceCache::get_command_queue_beside(const void* command_queue)
{
    std::lock_guard lock(items_mutex_);
    return QueuePool::lend_beside(items_, command_queue);
}

} // namespace velgrane::opencl
