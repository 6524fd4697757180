/*
 * Makes identity colour tables in three layouts: a cube, a flat square of tiles and a single row.
 * Each constructor allocates its texture and then launches its kernel through fill(), so no
 * separate process step follows. With wait_until_completed unset, the launch may still be running
 * on the queue when the constructor returns.
 */
#include "gpu/clut_identity.h"

#include "gpu/core/math.h"
#include "gpu/texture_holder.h"

#include <cmath>
#include <cstdint>

namespace velgrane {

namespace impl {

struct CLut3DIdentityImpl {
    std::size_t lut_size = 0;
    std::shared_ptr<TextureHolder> texture;
};

// level is the number of tiles per side; lut_size is kept as requested for get_lut_size().
struct CLut2DIdentityImpl {
    std::shared_ptr<TextureHolder> texture;
    std::size_t level = 0;
    std::size_t lut_size = 0;
};

} // namespace impl

namespace {

// The identity compression: scale 1, offset 0.
const math::float2 no_compression{1.0f, 0.0f};

// level is bound only when given, as an extra argument for the 2D kernel; the pointer is read
// inside the callback, so its target must outlive execute().
void fill(Function& function, const std::shared_ptr<TextureHolder>& texture, const std::uint32_t* level = nullptr)
{
    function.execute([&](CommandEncoder& encoder) {
        encoder.set(texture, 0);
        encoder.set(no_compression, 1);
        if (level) {
            encoder.set(*level, 2);
        }
        return size_of(texture);
    });
}

TextureDesc lut_desc(std::uint64_t width, std::uint64_t height, std::uint64_t depth,
    TextureDesc::PixelFormat format, TextureDesc::Type type)
{
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.depth = depth;
    desc.channels = 4;
    desc.pixel_format = format;
    desc.type = type;
    // The fill kernel writes the texture and later kernels read it.
    desc.mem_flags = TextureDesc::read_write;
    return desc;
}

} // namespace

CLut3DIdentity::CLut3DIdentity(const void* command_queue, const CLut::Options& options,
    bool wait_until_completed, const std::string& library_path)
    : Function(command_queue, "kernel_make3DLut", wait_until_completed, library_path),
      impl_(std::make_shared<impl::CLut3DIdentityImpl>())
{
    impl_->lut_size = options.lut_size;
    // A cube of one point is a 3D image too, so it binds wherever a cube is expected.
    impl_->texture = TextureHolder::Make(get_command_queue(),
        lut_desc(options.lut_size, options.lut_size, options.lut_size, options.pixel_format, TextureDesc::type_3d));
    fill(*this, impl_->texture);
}

CLut3DIdentity::CLut3DIdentity(const void* command_queue, std::size_t lut_size, bool wait_until_completed,
    const std::string& library_path)
    : CLut3DIdentity(command_queue, CLut::Options{lut_size, default_pixel_format_3d}, wait_until_completed,
        library_path)
{
}

const std::shared_ptr<TextureHolder>& CLut3DIdentity::get_texture() { return impl_->texture; }

const std::shared_ptr<TextureHolder>& CLut3DIdentity::get_texture() const { return impl_->texture; }

std::size_t CLut3DIdentity::get_lut_size() const { return impl_->lut_size; }

CLut2DIdentity::CLut2DIdentity(const void* command_queue, const CLut::Options& options,
    bool wait_until_completed, const std::string& library_path)
    : Function(command_queue, "kernel_make2DLut", wait_until_completed, library_path),
      impl_(std::make_shared<impl::CLut2DIdentityImpl>())
{
    impl_->lut_size = options.lut_size;
    // The cast truncates, so lut_size has to be a square number: 64 gives level 8 and a side of 8
    // x 8 x 8 = 512, and 512 x 512 texels hold exactly the 64 x 64 x 64 points.
    impl_->level = static_cast<std::size_t>(std::sqrt(static_cast<float>(options.lut_size)));
    const std::uint64_t side = impl_->level * impl_->level * impl_->level;
    impl_->texture = TextureHolder::Make(
        get_command_queue(), lut_desc(side, side, 1, options.pixel_format, TextureDesc::type_2d));
    // The level is bound as a 32-bit value, so it is narrowed into a local that lives through
    // fill().
    const auto level = static_cast<std::uint32_t>(impl_->level);
    fill(*this, impl_->texture, &level);
}

CLut2DIdentity::CLut2DIdentity(const void* command_queue, std::size_t lut_size, bool wait_until_completed,
    const std::string& library_path)
    : CLut2DIdentity(command_queue, CLut::Options{lut_size, default_pixel_format_2d}, wait_until_completed,
        library_path)
{
}

const std::shared_ptr<TextureHolder>& CLut2DIdentity::get_texture() { return impl_->texture; }

const std::shared_ptr<TextureHolder>& CLut2DIdentity::get_texture() const { return impl_->texture; }

// Points per axis, not the texture's width: 64 for a 512 x 512 texture.
std::size_t CLut2DIdentity::get_lut_size() const { return impl_->lut_size; }

CLut1DIdentity::CLut1DIdentity(const void* command_queue, std::size_t lut_size, bool wait_until_completed,
    const std::string& library_path)
    : Function(command_queue, "kernel_make1DLut", wait_until_completed, library_path),
      texture_(make_texture(lut_size, 1, 1)),
      lut_size_(lut_size)
{
    // No level is passed, so only the texture and the compression are bound.
    fill(*this, texture_);
}

} // namespace velgrane
