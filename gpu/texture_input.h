#pragma once

#include "gpu/command.h"
#include "gpu/core/error.h"
#include "gpu/texture_desc.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velgrane {

class TextureHolder;

// Something that holds one GPU image.
class TextureIO {
public:
    virtual ~TextureIO() = default;
    virtual const std::shared_ptr<TextureHolder>& get_texture() = 0;
    virtual const std::shared_ptr<TextureHolder>& get_texture() const = 0;
};

namespace impl {
class TextureInput;
}

// Turns PNG or JPEG bytes, or raw pixels, into a four-channel image of one pixel format on one
// command queue. Decoded images become RGBA of the format's channel depth: 8-bit for
// rgba8uint, 16-bit for rgba16uint, float for every other format, with 8-bit values scaled by
// 1/256 and 16-bit values by 1/65536 into float. Loads never throw; a failed load keeps the
// image held before.
class TextureInput : public TextureIO {
public:
    TextureInput(const void* command_queue, TextureDesc::PixelFormat pixel_format);
    ~TextureInput() override;

    const std::shared_ptr<TextureHolder>& get_texture() override;
    const std::shared_ptr<TextureHolder>& get_texture() const override;

    virtual Error load_from_image(const std::uint8_t* bytes, std::size_t length);
    virtual Error load_from_image(const std::vector<std::uint8_t>& bytes);
    // Decoding as load_from_image does, with this input's pixel format, without making an image.
    virtual Error decode(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& pixels,
                         std::size_t& width, std::size_t& height, std::size_t& channels) const;
    // Not supported by a plain input (300).
    virtual Error load_from_path(const std::string& path);
    virtual Error load_cube(const float* data, std::size_t level);
    virtual Error load_cube(const std::vector<float>& data, std::size_t level);

    // Raw pixels in the image's host layout: rows of width pixels of four channels of the
    // pixel format's channel type. Depth 2 or more makes a 3D image, else height 1 a 1D image,
    // else a 2D image.
    virtual Error load_from_data(const float* data, std::size_t width, std::size_t height);
    virtual Error load_from_data(const float* data, std::size_t width, std::size_t height, std::size_t depth);
    virtual Error load_from_data(const std::vector<float>& data, std::size_t width, std::size_t height);
    virtual Error load_from_data(const std::vector<float>& data, std::size_t width, std::size_t height,
                                 std::size_t depth);

    // Decodes and converts as load_from_image: pixels are rows x columns x 4 channels of the
    // target depth in RGBA order; channels is 4.
    static Error decode_image(const std::vector<std::uint8_t>& bytes, TextureDesc::PixelFormat pixel_format,
                              std::vector<std::uint8_t>& pixels, std::size_t& width, std::size_t& height,
                              std::size_t& channels);

private:
    std::shared_ptr<impl::TextureInput> impl_;
};

namespace impl {

class TextureInput : public velgrane::Command {
public:
    TextureInput(const void* command_queue, TextureDesc::PixelFormat pixel_format);

    Error make(const void* data, std::size_t width, std::size_t height, std::size_t depth);

    std::shared_ptr<TextureHolder> texture;
    TextureDesc::PixelFormat pixel_format;
};

} // namespace impl

} // namespace velgrane
