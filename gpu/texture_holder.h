#pragma once

#include "gpu/core/error.h"
#include "gpu/texture_desc.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace velgrane {

namespace texture {

// The one exception that TextureHolder::Make lets out.
class memory_exception : public std::exception {
public:
    explicit memory_exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

} // namespace texture

// Bit 0 mirrors left to right, bit 1 top to bottom.
enum FlipMode : std::uint32_t {
    flip_none = 0,
    flip_horizontal = 1,
    flip_vertical = 2,
    flip_both = 3,
};

// Quarter turns with the image's y axis pointing down; rotate_none copies.
enum Rotate90Mode : std::int32_t {
    rotate_none = 0,
    rotate_anticlockwise = 1,
    rotate_clockwise = 2,
};

// A four-channel 1D, 2D or 3D image on one command queue, implemented by the backend.
class TextureHolder : public std::enable_shared_from_this<TextureHolder> {
public:
    virtual ~TextureHolder();

    virtual const void* get_command_queue() const = 0;
    virtual void* get_memory() = 0;
    virtual const void* get_memory() const = 0;

    // Host layout: rows of width pixels, tightly packed, then slices; four channels of the
    // storage's channel type. 603 when the buffer is shorter than the image.
    virtual Error get_contents(void* buffer, std::size_t length) const = 0;
    // Resizes to the byte length in whole floats first; half and integer images keep their
    // storage bits.
    virtual Error get_contents(std::vector<float>& buffer) const;
    // Copies the image in host layout into a device buffer of the same queue.
    virtual Error copy_to_device(void* buffer) const = 0;

    virtual std::size_t get_width() const { return desc_.width; }
    virtual std::size_t get_height() const { return desc_.height; }
    virtual std::size_t get_depth() const { return desc_.depth; }
    virtual std::size_t get_channels() const { return desc_.channels; }
    virtual std::size_t get_length() const;
    virtual TextureDesc::PixelFormat get_pixel_format() const { return desc_.pixel_format; }
    virtual TextureDesc::Type get_type() const { return desc_.type; }
    virtual TextureDesc get_desc() const { return desc_; }

    // Makes the backend image for the queue, filled from host memory, or from device memory of
    // the same device when is_device_buffer is set. Never empty; every failure is a
    // texture::memory_exception.
    static std::shared_ptr<TextureHolder> Make(const void* command_queue, const TextureDesc& desc,
        const void* from_memory = nullptr, bool is_device_buffer = false);

    // New images made from the source by one kernel on the source's queue; the overloads
    // without a pixel format keep the source's. Crop cuts the fractions of width and height
    // off each side and returns null when nothing would remain (cuts that meet or cross, or a
    // negative cut). Failures of Make and of the launch pass to the caller.
    static std::shared_ptr<TextureHolder> Crop(const std::shared_ptr<TextureHolder>& source,
        float left, float right, float top, float bottom, TextureDesc::PixelFormat pixel_format);
    static std::shared_ptr<TextureHolder> Crop(const std::shared_ptr<TextureHolder>& source,
        float left, float right, float top, float bottom);
    static std::shared_ptr<TextureHolder> Flip(
        const std::shared_ptr<TextureHolder>& source, FlipMode mode,
        TextureDesc::PixelFormat pixel_format);
    static std::shared_ptr<TextureHolder> Flip(
        const std::shared_ptr<TextureHolder>& source, FlipMode mode);
    static std::shared_ptr<TextureHolder> Rotate90(
        const std::shared_ptr<TextureHolder>& source, Rotate90Mode mode,
        TextureDesc::PixelFormat pixel_format);
    static std::shared_ptr<TextureHolder> Rotate90(
        const std::shared_ptr<TextureHolder>& source, Rotate90Mode mode);

protected:
    explicit TextureHolder(TextureDesc desc) : desc_(std::move(desc)) {}

private:
    TextureDesc desc_;
    // Bytes the device counters hold for this image (0 when it was made uncounted).
    std::size_t counted_bytes_ = 0;
};

} // namespace velgrane
