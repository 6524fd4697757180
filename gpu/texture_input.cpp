/*
 * Loads pixels from encoded images or float arrays into a texture. Each successful path ends in
 * impl::TextureInput::make, which builds the descriptor, creates the texture and turns exceptions
 * into Error values. The pixel format given at construction governs both decoding and the texture,
 * so the two agree on what the image should hold.
 */
#include "gpu/texture_input.h"

#include "gpu/texture_decode.h"
#include "gpu/texture_holder.h"

#include <exception>

namespace velgrane {

namespace impl {

TextureInput::TextureInput(const void* command_queue, TextureDesc::PixelFormat pixel_format)
    : velgrane::Command(command_queue, true), pixel_format(pixel_format)
{
}

Error TextureInput::make(const void* data, std::size_t width, std::size_t height, std::size_t depth)
{
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.depth = depth;
    desc.channels = 4;
    desc.pixel_format = pixel_format;
    // Depth is tested first, so a volume of height 1 is still 3D: 33 x 33 x 33 is 3D, 256 x 256 x
    // 1 is 2D and 256 x 1 x 1 is 1D.
    desc.type = depth >= 2 ? TextureDesc::type_3d : (height != 1 ? TextureDesc::type_2d : TextureDesc::type_1d);
    desc.mem_flags = TextureDesc::read_write;
    std::shared_ptr<TextureHolder> made;
    try {
        made = TextureHolder::Make(get_command_queue(), desc, data, false);
    } catch (const std::exception& e) {
        return Error(400, e.what());
    }
    if (!made)
        return Error(300, error_string("Texture could not be created from the image"));
    // Replaced only once the new texture exists, so a failed load keeps the previous one.
    texture = std::move(made);
    return {};
}

} // namespace impl

TextureInput::TextureInput(const void* command_queue, TextureDesc::PixelFormat pixel_format)
    : impl_(std::make_shared<impl::TextureInput>(command_queue, pixel_format))
{
}

TextureInput::~TextureInput() = default;

// Refers to the stored pointer itself, so a reference kept by the caller shows the texture of a
// later load. It is empty until a load succeeds.
const std::shared_ptr<TextureHolder>& TextureInput::get_texture() { return impl_->texture; }

const std::shared_ptr<TextureHolder>& TextureInput::get_texture() const { return impl_->texture; }

Error TextureInput::load_from_image(const std::uint8_t* bytes, std::size_t length)
{
    // Copies the encoded bytes, so bytes must point to at least length of them.
    return load_from_image(std::vector<std::uint8_t>(bytes, bytes + length));
}

Error TextureInput::load_from_image(const std::vector<std::uint8_t>& bytes)
{
    cv::Mat image;
    if (Error error = texture_decode::decode(bytes.data(), bytes.size(), impl_->pixel_format, image))
        return error;
    return impl_->make(image.data, static_cast<std::size_t>(image.cols), static_cast<std::size_t>(image.rows), 1);
}

// Yields pixels on the host only; the held texture stays as it is.
Error TextureInput::decode(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& pixels,
                           std::size_t& width, std::size_t& height, std::size_t& channels) const
{
    return decode_image(bytes, impl_->pixel_format, pixels, width, height, channels);
}

// Paths and cubes are refused here with 300, whatever the arguments.
Error TextureInput::load_from_path(const std::string&) { return Error(300); }

Error TextureInput::load_cube(const float*, std::size_t) { return Error(300); }

Error TextureInput::load_cube(const std::vector<float>&, std::size_t) { return Error(300); }

Error TextureInput::load_from_data(const float* data, std::size_t width, std::size_t height)
{
    return load_from_data(data, width, height, 1);
}

// A bare pointer carries no length to check, so the caller must supply enough data for the whole
// image in the configured format.
Error TextureInput::load_from_data(const float* data, std::size_t width, std::size_t height, std::size_t depth)
{
    return impl_->make(data, width, height, depth);
}

Error TextureInput::load_from_data(const std::vector<float>& data, std::size_t width, std::size_t height)
{
    return load_from_data(data, width, height, 1);
}

Error TextureInput::load_from_data(const std::vector<float>& data, std::size_t width, std::size_t height,
                                   std::size_t depth)
{
    // The image would be filled from beyond the vector's end.
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.depth = depth;
    desc.pixel_format = impl_->pixel_format;
    // Channels stay at the descriptor's default of 4, the count make uses. A 2 x 2 image needs 64
    // bytes, or 16 floats, as rgba32float, but only 16 bytes, or 4 floats, as rgba8uint.
    // Dimensions whose product overflows give no length and are refused with the same 603.
    const auto needed = texture_byte_length(desc);
    if (!needed || data.size() * sizeof(float) < *needed)
        return Error(603, error_string("Pixel data of %zu bytes is shorter than a %zux%zux%zu image",
                                       data.size() * sizeof(float), width, height, depth));
    return load_from_data(data.data(), width, height, depth);
}

} // namespace velgrane
