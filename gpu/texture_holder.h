#pragma once

#include "gpu/core/error.h"
#include "gpu/texture_desc.h"

#include <cstddef>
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

protected:
    explicit TextureHolder(TextureDesc desc) : desc_(std::move(desc)) {}

private:
    TextureDesc desc_;
};

} // namespace velgrane
