#pragma once

// The CUDA images of the host: each owns one CUDA array with a texture object for sampled reads
// and a surface object for writes, and the record (texture_record.h) that kernels receive by
// value in its place. The kernels read only the record; these classes never reach the device.

#include "gpu/kernels/cuda/texture_record.h"
#include "gpu/texture_desc.h"

#include <cuda_runtime_api.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace velgrane::nvcc {

// Whether the texture unit filters an image in hardware: only float texels can be filtered
// linearly, and 1D images are point-sampled. The device filters the others itself.
constexpr bool hardware_linear(unsigned storage, int dimensions) noexcept
{
    return storage == VLGR_STORAGE_FLOAT && dimensions >= 2;
}

// Channel layout and pixel format of a texel type; N = 1 is the half-float variant of float4.
template <typename T, int N>
struct texel_traits;
template <>
struct texel_traits<float4, 0> {
    static constexpr unsigned storage = VLGR_STORAGE_FLOAT;
    static constexpr int bits = 32;
    static constexpr cudaChannelFormatKind kind = cudaChannelFormatKindFloat;
    static constexpr TextureDesc::PixelFormat format = TextureDesc::rgba32float;
};
template <>
struct texel_traits<float4, 1> {
    static constexpr unsigned storage = VLGR_STORAGE_HALF;
    static constexpr int bits = 16;
    static constexpr cudaChannelFormatKind kind = cudaChannelFormatKindUnsigned;
    static constexpr TextureDesc::PixelFormat format = TextureDesc::rgba16float;
};
template <>
struct texel_traits<uchar4, 0> {
    static constexpr unsigned storage = VLGR_STORAGE_UCHAR;
    static constexpr int bits = 8;
    static constexpr cudaChannelFormatKind kind = cudaChannelFormatKindUnsigned;
    static constexpr TextureDesc::PixelFormat format = TextureDesc::rgba8uint;
};
template <>
struct texel_traits<ushort4, 0> {
    static constexpr unsigned storage = VLGR_STORAGE_USHORT;
    static constexpr int bits = 16;
    static constexpr cudaChannelFormatKind kind = cudaChannelFormatKindUnsigned;
    static constexpr TextureDesc::PixelFormat format = TextureDesc::rgba16uint;
};
template <>
struct texel_traits<uint4, 0> {
    static constexpr unsigned storage = VLGR_STORAGE_UINT;
    static constexpr int bits = 32;
    static constexpr cudaChannelFormatKind kind = cudaChannelFormatKindUnsigned;
    static constexpr TextureDesc::PixelFormat format = TextureDesc::rgba32uint;
};

class texture {
public:
    virtual ~texture();
    texture(const texture&) = delete;
    texture& operator=(const texture&) = delete;

    virtual cudaArray_t get_contents() { return mem_; }
    virtual cudaArray_const_t get_contents() const { return mem_; }
    virtual std::string& label() { return label_; }
    virtual void set_label(std::string label) { label_ = std::move(label); }
    virtual TextureDesc::Type get_type() const = 0;
    virtual TextureDesc::PixelFormat get_pixel_format() const = 0;
    virtual std::uint64_t get_width() const { return record_.width; }
    virtual std::uint64_t get_height() const { return record_.height; }
    virtual std::uint64_t get_depth() const { return record_.depth; }
    virtual bool is_half() const { return record_.storage == VLGR_STORAGE_HALF; }

    // What a kernel argument of this image carries.
    const VLGR_TextureRecord& record() const { return record_; }
    std::size_t element_size() const { return static_cast<std::size_t>(record_.element_size); }

protected:
    texture() = default;

    // Allocates the array (surface load and store allowed), then the surface object and the
    // texture object (mirrored addressing, element-type reads). Failures are the CUDA check's
    // std::runtime_error; what was made is released by the destructor.
    void create(int dimensions, const cudaChannelFormatDesc& channels, std::uint64_t width,
        std::uint64_t height, std::uint64_t depth, bool normalized, unsigned storage,
        std::size_t element_size);

    VLGR_TextureRecord record_{};
    cudaArray_t mem_ = nullptr;
    std::string label_;
};

template <typename T, int N>
cudaChannelFormatDesc channel_format()
{
    using traits = texel_traits<T, N>;
    return cudaCreateChannelDesc(traits::bits, traits::bits, traits::bits, traits::bits, traits::kind);
}

} // namespace velgrane::nvcc
