#pragma once

#include "gpu/kernels/cuda/texture.h"
#include "gpu/texture_holder.h"
#include "src/platforms/cuda/context.h"
#include "src/platforms/cuda/texture_storage.h"

#include <memory>

namespace velgrane::cuda {

// An image of the CUDA program: one nvcc::texture of the storage texture_storage() chooses.
class TextureHolder final : public velgrane::TextureHolder, public Context {
public:
    // from_memory: pixels in host layout (rows, then slices, texels of the storage's element
    // size), in host memory or, with is_device_buffer, in device memory of the same device.
    // Failures of the storage are a texture::memory_exception with the memory report; a queue
    // whose context cannot be read is a std::runtime_error.
    TextureHolder(const void* command_queue, const TextureDesc& desc, const void* from_memory,
        bool is_device_buffer);
    ~TextureHolder() override;

    const void* get_command_queue() const override { return queue_; }
    // The nvcc::texture.
    void* get_memory() override { return mem_.get(); }
    const void* get_memory() const override { return mem_.get(); }
    std::size_t get_length() const override;
    using velgrane::TextureHolder::get_contents;
    Error get_contents(void* buffer, std::size_t length) const override;
    Error copy_to_device(void* buffer) const override;

private:
    // Copies between the array and linear memory (rows, then slices), checked.
    void copy_in(const void* from, cudaMemcpyKind kind) const;
    Error copy_out(void* to, cudaMemcpyKind kind) const;

    TextureStorage storage_;
    std::unique_ptr<nvcc::texture> mem_;
};

} // namespace velgrane::cuda
