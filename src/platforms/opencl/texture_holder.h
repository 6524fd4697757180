#pragma once

#include "gpu/texture_holder.h"
#include "src/platforms/opencl/context.h"

namespace velgrane::opencl {

// An OpenCL image of four channels.
class TextureHolder final : public velgrane::TextureHolder, public Context {
public:
    // from_memory: host pixels in host layout, or (is_device_buffer) a cl_mem of a 2D image or
    // a buffer on the same device. std::runtime_error on failure.
    TextureHolder(const void* command_queue, const TextureDesc& desc, const void* from_memory,
        bool is_device_buffer);
    ~TextureHolder() override;

    const void* get_command_queue() const override { return queue_; }
    void* get_memory() override { return image_; }
    const void* get_memory() const override { return image_; }
    using velgrane::TextureHolder::get_contents;
    Error get_contents(void* buffer, std::size_t length) const override;
    Error copy_to_device(void* buffer) const override;

private:
    cl_mem image_ = nullptr;
    bool owns_image_ = true;
};

} // namespace velgrane::opencl
