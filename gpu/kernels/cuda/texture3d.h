#pragma once

#include "gpu/kernels/cuda/texture.h"

namespace velgrane::nvcc {

// A 3D image of texels of type T; N = 1 stores float4 texels as half floats.
template <typename T, int N>
class texture3d final : public texture {
public:
    texture3d(std::uint64_t width, std::uint64_t height, std::uint64_t depth, bool normalized)
    {
        create(3, channel_format<T, N>(), width, height, depth, normalized, texel_traits<T, N>::storage,
            N == 1 ? sizeof(T) / 2 : sizeof(T));
    }

    TextureDesc::Type get_type() const override { return TextureDesc::type_3d; }
    TextureDesc::PixelFormat get_pixel_format() const override { return texel_traits<T, N>::format; }
};

} // namespace velgrane::nvcc
