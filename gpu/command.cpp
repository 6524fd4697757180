/*
 * Ties each GPU object to its queue and to a backend command made for that queue. The wait flag
 * and the size limits are forwarded to the backend, while textures are made directly from the
 * queue with a format chosen by dimension.
 */
#include "gpu/command.h"

#include "gpu/backend.h"
#include "gpu/texture_holder.h"

namespace velgrane {

// Atomic because it can be read and changed from different threads; it starts as not waiting.
std::atomic<bool> default_wait_until_completed{false};

namespace impl {
Command::~Command() = default;
Function::~Function() = default;
gpu_device_cache::~gpu_device_cache() = default;
} // namespace impl

Command::Command(const void* command_queue, bool wait_until_completed)
    : command_queue_(command_queue),
      impl_(backend::make_command(command_queue, wait_until_completed))
{
}

Command::~Command() = default;

void Command::set_wait_completed(bool wait) { impl_->set_wait_completed(wait); }

bool Command::get_wait_completed() const { return impl_->get_wait_completed(); }

Extent Command::get_max_texture_size(TextureDesc::Type type) const
{
    switch (type) {
    case TextureDesc::type_1d:
    case TextureDesc::type_2d:
    case TextureDesc::type_3d: return impl_->get_max_texture_size(type);
    }
    // Reached only by a value cast from outside the enumeration.
    return {1, 1, 1};
}

std::shared_ptr<TextureHolder> Command::make_texture(
    std::size_t width, std::size_t height, std::size_t depth) const
{
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.depth = depth;
    // Depth is tested first, so 64 x 1 x 4 is 3D despite its height of 1, while 256 x 1 x 1 is 1D.
    if (depth >= 2) {
        desc.type = TextureDesc::type_3d;
        desc.pixel_format = default_pixel_format_3d;
    } else if (height != 1) {
        desc.type = TextureDesc::type_2d;
        desc.pixel_format = default_pixel_format_2d;
    } else {
        desc.type = TextureDesc::type_1d;
        desc.pixel_format = default_pixel_format_1d;
    }
    return TextureHolder::Make(command_queue_, desc);
}

} // namespace velgrane
