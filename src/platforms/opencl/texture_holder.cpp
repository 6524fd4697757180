/*
 * Creates a four-channel OpenCL image on a command queue, fills it from host memory or from
 * another cl_mem, and copies it back out to either. The constructor checks the descriptor before
 * it creates the image, so those checks throw with nothing to release; a copy from device memory
 * comes last, because it needs the finished image. Construction reports failure by exception, the
 * two copy-out methods by a returned Error. OpenCL statuses pass through last_error_, which the
 * const methods overwrite too.
 */
#include "src/platforms/opencl/texture_holder.h"

#include <stdexcept>
#include <string>

namespace velgrane::opencl {

namespace {

// The integer formats map to OpenCL's unnormalised channel types: a kernel reads a stored 255 as
// the integer 255, not as 1.0. A value cast from outside the enum matches no case and reaches the
// throw.
cl_channel_type channel_type(TextureDesc::PixelFormat format)
{
    switch (format) {
    case TextureDesc::rgba16float: return CL_HALF_FLOAT;
    case TextureDesc::rgba32float: return CL_FLOAT;
    case TextureDesc::rgba8uint: return CL_UNSIGNED_INT8;
    case TextureDesc::rgba16uint: return CL_UNSIGNED_INT16;
    case TextureDesc::rgba32uint: return CL_UNSIGNED_INT32;
    }
    throw std::runtime_error("Unable to create texture: unknown pixel format "
        + std::to_string(static_cast<std::uint32_t>(format)));
}

cl_mem_object_type image_type(TextureDesc::Type type)
{
    switch (type) {
    case TextureDesc::type_1d: return CL_MEM_OBJECT_IMAGE1D;
    case TextureDesc::type_2d: return CL_MEM_OBJECT_IMAGE2D;
    case TextureDesc::type_3d: return CL_MEM_OBJECT_IMAGE3D;
    }
    throw std::runtime_error("Unable to create texture: unknown image type "
        + std::to_string(static_cast<std::uint32_t>(type)));
}

} // namespace

TextureHolder::TextureHolder(const void* command_queue, const TextureDesc& desc,
    const void* from_memory, bool is_device_buffer)
    : velgrane::TextureHolder(desc), Context(command_queue)
{
    const cl_image_format format{CL_RGBA, channel_type(desc.pixel_format)};
    cl_image_desc image_desc{};
    image_desc.image_type = image_type(desc.type);
    // Host pixels are always read as four channels: a descriptor that counts fewer would let
    // the runtime read past the caller's data, and a length that overflows would defeat every
    // read-back check.
    if (desc.channels != 4) {
        throw std::runtime_error("Unable to create texture: images have 4 channels, not "
            + std::to_string(desc.channels));
    }
    if (!texture_byte_length(desc)) {
        throw std::runtime_error("Unable to create texture: " + std::to_string(desc.width) + "x"
            + std::to_string(desc.height) + "x" + std::to_string(desc.depth)
            + " is too large");
    }
    image_desc.image_width = desc.width;
    image_desc.image_height = desc.height;
    image_desc.image_depth = desc.depth;

    // Three cases follow from the two arguments: no memory leaves the pixels undefined, host
    // memory is copied while the image is created, so the caller may free it afterwards, and
    // device memory is copied by a separate command below.
    const bool from_host = from_memory && !is_device_buffer;
    // Keeps only OpenCL's access bits (read-write 1, write-only 2, read-only 4). A host-pointer
    // bit left in the descriptor would make creation fail whenever no host pointer is passed.
    cl_mem_flags flags = desc.mem_flags & 7u;
    if (from_host) {
        flags |= CL_MEM_COPY_HOST_PTR;
    }
    if (use_host_memory) {
        flags |= CL_MEM_ALLOC_HOST_PTR;
    }
    image_ = clCreateImage(context_, flags, &format, &image_desc,
        from_host ? const_cast<void*>(from_memory) : nullptr, &last_error_);
    if (last_error_ != CL_SUCCESS) {
        image_ = nullptr;
        throw std::runtime_error("Unable to create texture: " + std::to_string(last_error_));
    }

    // The copy is enqueued without waiting, so the pixels may still be on their way when the
    // constructor returns. A source image must have the same format as the new one, or the runtime
    // refuses the copy; a source buffer is read from offset 0 as tightly packed pixels.
    if (from_memory && is_device_buffer) {
        auto source = static_cast<cl_mem>(const_cast<void*>(from_memory));
        cl_mem_object_type type = 0;
        last_error_ = clGetMemObjectInfo(source, CL_MEM_TYPE, sizeof(type), &type, nullptr);
        const std::size_t origin[3] = {0, 0, 0};
        const std::size_t region[3] = {desc.width, desc.height, desc.depth};
        if (last_error_ == CL_SUCCESS) {
            if (type == CL_MEM_OBJECT_IMAGE2D) {
                last_error_ = clEnqueueCopyImage(
                    queue_, source, image_, origin, origin, region, 0, nullptr, nullptr);
            } else if (type == CL_MEM_OBJECT_BUFFER) {
                last_error_ = clEnqueueCopyBufferToImage(
                    queue_, source, image_, 0, origin, region, 0, nullptr, nullptr);
            } else {
                // A constructor that throws never runs its own destructor, so the image has to be
                // released by hand here and in the failure branch below.
                clReleaseMemObject(image_);
                image_ = nullptr;
                throw std::runtime_error(
                    "Unable to copy image from object buffer type " + std::to_string(type));
            }
        }
        if (last_error_ != CL_SUCCESS) {
            clReleaseMemObject(image_);
            image_ = nullptr;
            throw std::runtime_error("Unable to create texture: " + std::to_string(last_error_));
        }
    }
}

TextureHolder::~TextureHolder()
{
    if (image_ && owns_image_) {
        clReleaseMemObject(image_);
    }
}

Error TextureHolder::get_contents(void* buffer, std::size_t length) const
{
    const TextureDesc desc = get_desc();
    // A longer buffer is accepted; only one that is too short is refused, before any command is
    // enqueued.
    if (length < get_length()) {
        return Error(603, "Texture length greater then buffer length");
    }
    const std::size_t origin[3] = {0, 0, 0};
    const std::size_t region[3] = {desc.width, desc.height, desc.depth};
    // The blocking flag makes the pixels available on return. Row and slice pitch 0 mean tightly
    // packed rows, without padding.
    last_error_ = clEnqueueReadImage(
        queue_, image_, CL_TRUE, origin, region, 0, 0, buffer, 0, nullptr, nullptr);
    if (last_error_ != CL_SUCCESS) {
        return Error(400, "Texture could not be read");
    }
    return Error();
}

Error TextureHolder::copy_to_device(void* buffer) const
{
    if (!buffer) {
        return Error(603, "Target buffer is undefined");
    }
    const TextureDesc desc = get_desc();
    const std::size_t origin[3] = {0, 0, 0};
    const std::size_t region[3] = {desc.width, desc.height, desc.depth};
    // Unlike get_contents, this does not wait: success means that the copy was enqueued. The
    // target is a cl_mem written from offset 0.
    last_error_ = clEnqueueCopyImageToBuffer(
        queue_, image_, static_cast<cl_mem>(buffer), origin, region, 0, 0, nullptr, nullptr);
    if (last_error_ != CL_SUCCESS) {
        return Error(400, "Texture could not be copied to device");
    }
    return Error();
}

} // namespace velgrane::opencl
