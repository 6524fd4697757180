#pragma once

#include "gpu/kernels/cuda/texture.h"

namespace velgrane::nvcc {

// A 2D image of texels of type T; N = 1 stores float4 texels as half floats.
template <typename T, int N>
class texture2d final : public texture {
public:
    texture2d(std::uint64_t width, std::uint64_t height, bool normalized)
    {
        create(2, channel_format<T, N>(), width, height, 1, normalized, texel_traits<T, N>::storage,
            N == 1 ? sizeof(T) / 2 : sizeof(T));
    }

    TextureDesc::Type get_type() const override { return TextureDesc::type_2d; }
    TextureDesc::PixelFormat get_pixel_format() const override { return texel_traits<T, N>::format; }
};

} // namespace velgrane::nvcc
