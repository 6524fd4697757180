#include "gpu/device_cache.h"

#include "gpu/backend.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velgrane {

namespace {

// A device that computes on this host keeps its images and buffers in this process's heap, and
// a frame makes and frees hundreds of megabytes of them. glibc raises its mmap threshold to the
// largest block freed so far, so such blocks soon came from the heap, whose holes stayed
// resident and grew frame after frame; at a fixed threshold each large block has its own
// mapping, given back when it is freed.
std::shared_ptr<impl::gpu_device_cache> make_backend_cache()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    return backend::make_device_cache();
}

} // namespace

gpu_device_cache& gpu_device_cache::instance()
{
    // A throwing constructor leaves the static unmade, so the next call enumerates again.
    static gpu_device_cache cache;
    return cache;
}

gpu_device_cache::gpu_device_cache() : impl_(make_backend_cache()) {}

gpu_device_cache::~gpu_device_cache() = default;

std::vector<const void*> gpu_device_cache::get_device_list(int kind_mask) const
{
    return impl_->get_device_list(kind_mask);
}

std::vector<const void*> gpu_device_cache::get_device_list() const
{
    return get_device_list(gpu | cpu);
}

const void* gpu_device_cache::get_device(std::int64_t id) const { return impl_->get_device(id); }

const void* gpu_device_cache::get_default_device() const { return impl_->get_default_device(); }

const void* gpu_device_cache::get_command_queue(std::int64_t device_id)
{
    return impl_->get_command_queue(device_id);
}

const void* gpu_device_cache::get_default_command_queue()
{
    const void* device = get_default_device();
    return device ? get_command_queue(device::get_id(device)) : nullptr;
}

bool gpu_device_cache::return_command_queue(const void* command_queue)
{
    return impl_->return_command_queue(command_queue);
}

const void* gpu_device_cache::get_command_queue_beside(const void* command_queue)
{
    return command_queue ? impl_->get_command_queue_beside(command_queue) : nullptr;
}

namespace device {

std::int64_t get_id(const void* device) noexcept { return device ? backend::device_id(device) : -1; }

std::string get_name(const void* device)
{
    return device ? backend::device_name(device) : std::string("unknown");
}

} // namespace device

} // namespace velgrane
