/*
 * Works out how large a pass's reduced copy is and supplies the texture for it. A caller gets the
 * size from working_size, asks needs_work_texture whether the texture it holds still has that
 * size, and if not takes another from the shared pool through make_work_texture.
 */
#include "kernels/working_copy.h"

#include "gpu/texture_holder.h"
#include "gpu/texture_pool.h"

#include <cmath>

namespace velgrane {

WorkingSize working_size(const TextureHolder& source, float basic_size)
{
    // The cap at 1 means a source is never enlarged: with basic_size 512, a 2048 x 1024 source
    // gets scale 0.5 and becomes 1024 x 512, while one 300 high keeps its size.
    const float scale = std::fmin(basic_size / static_cast<float>(source.get_height()), 1.0f);
    return {static_cast<std::uint64_t>(static_cast<float>(source.get_width()) * scale),
        static_cast<std::uint64_t>(static_cast<float>(source.get_height()) * scale)};
}

std::shared_ptr<TextureHolder> make_work_texture(const TextureHolder& source, WorkingSize size,
    TextureDesc::PixelFormat pixel_format)
{
    TextureDesc desc = source.get_desc();
    desc.width = size.width;
    desc.height = size.height;
    desc.pixel_format = pixel_format;
    desc.mem_flags = 8;
    return TexturePool::instance().acquire(source.get_command_queue(), desc);
}

bool needs_work_texture(const std::shared_ptr<TextureHolder>& texture, WorkingSize size)
{
    return !texture || texture->get_width() != size.width || texture->get_height() != size.height;
}

} // namespace velgrane
