/*
 * Sets up the CUDA devices of the machine and lends out their command queues. Each gpu_device_item
 * owns a driver context and the streams created in it. DeviceCache makes one item per ordinal,
 * picks a default, and hands out items as untyped pointers that device_id() and
 * device_display_name() cast back. Its methods hold items_mutex_ while they use the list, and
 * QueuePool does the lending and taking back.
 */
#include "src/platforms/cuda/device_cache.h"

#include "src/platforms/cuda/check.h"
#include "src/platforms/cuda/device_properties.h"

#include <cuda_runtime_api.h>

namespace velgrane::cuda {

gpu_device_item::gpu_device_item(int ordinal)
    : device(std::make_shared<device_helper>(device_helper{ordinal, device_properties(ordinal)}))
{
    driver::CUdevice handle = 0;
    VLGR_CHECK_CUDA(driver::cuDeviceGet(&handle, ordinal), "cuDeviceGet(&device, device_id)", "");
    // The new context is current already; pushing it again would leave it on the thread's stack.
    VLGR_CHECK_CUDA(driver::cuCtxCreate(&context, 0, handle), "cuCtxCreate(&context, 0 , device_id)", "");
    // Up to here a failure has nothing to release. From here on the context exists, and the
    // destructor does not run for an object whose constructor throws, so the handler has to clean
    // up itself.
    try {
        for (int i = 0; i < queue_count; ++i) {
            auto item = std::make_shared<gpu_command_queue_item>();
            // The stream belongs to the context current at this point, so the pop has to wait
            // until all queues exist.
            VLGR_CHECK_CUDA(cudaStreamCreate(&item->command_queue), "cudaStreamCreate(&stream)", "");
            queues.push_back(std::move(item));
        }
        driver::CUcontext popped = nullptr;
        VLGR_CHECK_CUDA(driver::cuCtxPopCurrent(&popped), "cuCtxPopCurrent(&context)", "");
    } catch (...) {
        // A queue enters the list only after its stream was created, so each entry here has one to
        // destroy.
        for (const auto& queue : queues) {
            driver::cuStreamDestroy(queue->command_queue);
        }
        driver::cuCtxDestroy(context);
        throw;
    }
}

gpu_device_item::~gpu_device_item()
{
    // Streams go before the context they were created in.
    for (const auto& queue : queues) {
        if (queue->command_queue) {
            driver::cuStreamDestroy(queue->command_queue);
        }
    }
    if (context) {
        driver::cuCtxDestroy(context);
    }
}

std::size_t default_device_index(const std::vector<int>& multiprocessor_counts)
{
    std::size_t index = 0;
    int most = 0;
    for (std::size_t i = 0; i < multiprocessor_counts.size(); ++i) {
        // The strict comparison lets the first of equals win: counts of 20, 40 and 40 give index
        // 1. An empty list gives 0, which is no valid index, so get_default_device() tests for
        // that.
        if (multiprocessor_counts[i] > most) {
            most = multiprocessor_counts[i];
            index = i;
        }
    }
    return index;
}

std::int64_t device_id(const void* device) noexcept
{
    if (!device) {
        return -1;
    }
    // The cast is unchecked: device must be a pointer this cache handed out.
    return static_cast<const gpu_device_item*>(device)->device->id;
}

std::string device_display_name(const void* device)
{
    if (!device) {
        return "unknown";
    }
    return static_cast<const gpu_device_item*>(device)->device->properties.name;
}

DeviceCache::DeviceCache()
{
    // The runtime leaves the count untouched when it fails (no driver, no device).
    int count = 0;
    // A failed count leaves an empty cache instead of throwing, so a machine without CUDA simply
    // lists no devices. A device that is counted but fails to set up does throw out of this
    // constructor.
    if (cudaGetDeviceCount(&count) != cudaSuccess) {
        count = 0;
    }
    std::vector<int> multiprocessors;
    for (int i = 0; i < count; ++i) {
        auto item = std::make_shared<gpu_device_item>(i);
        // Filled in step with items_, so the index chosen from the counts also fits the items.
        multiprocessors.push_back(item->device->properties.multiProcessorCount);
        items_.push_back(std::move(item));
    }
    default_index_ = default_device_index(multiprocessors);
}

std::vector<const void*> DeviceCache::get_device_list(int kind_mask) const
{
    std::lock_guard lock(items_mutex_);
    std::vector<const void*> list;
    // Only the bit of value 2 matters here: masks 2 and 3 list the devices, mask 1 gives an empty
    // list.
    if (kind_mask & 2) {
        for (const auto& item : items_) {
            list.push_back(item.get());
        }
    }
    return list;
}

const void* DeviceCache::get_device(std::int64_t id) const
{
    std::lock_guard lock(items_mutex_);
    for (const auto& item : items_) {
        if (item->device->id == id) {
            return item.get();
        }
    }
    return nullptr;
}

const void* DeviceCache::get_default_device() const
{
    std::lock_guard lock(items_mutex_);
    return items_.empty() ? nullptr : items_[default_index_].get();
}

const void* DeviceCache::get_command_queue(std::int64_t id)
{
    std::lock_guard lock(items_mutex_);
    return QueuePool::lend(
        items_, [id](const gpu_device_item& item) { return item.device->id == id; },
        [&]() -> std::shared_ptr<gpu_device_item> {
            // Makes a further item for a known device, with its own context and queues. Searching
            // first means an unknown id gives null instead of a driver error. The lock taken above
            // is still held, so items_ is read without locking again.
            for (const auto& item : items_) {
                if (item->device->id == id) {
                    return std::make_shared<gpu_device_item>(item->device->id);
                }
            }
            return nullptr;
        });
}

bool DeviceCache::return_command_queue(const void* command_queue)
{
    // The same lock as for lending, so a queue cannot come back while another thread is going
    // through the items.
    std::lock_guard lock(items_mutex_);
    return QueuePool::give_back(items_, command_queue);
}

const void* DeviceCache::get_command_queue_beside(const void* command_queue)
{
    std::lock_guard lock(items_mutex_);
    return QueuePool::lend_beside(items_, command_queue);
}

} // namespace velgrane::cuda
