/*
 * Shapes the base class's image as a single row of full-width texels, leaving allocation and
 * release to the base.
 */
#pragma once

#include "gpu/kernels/cuda/texture.h"

namespace velgrane::nvcc {

// A 1D image of width texels of type T.
template <typename T>
class texture1d final : public texture {
public:
    texture1d(std::uint64_t width, bool normalized)
    {
        create(1, channel_format<T, 0>(), width, 1, 1, normalized, texel_traits<T, 0>::storage, sizeof(T));
    }

    TextureDesc::Type get_type() const override { return TextureDesc::type_1d; }
    TextureDesc::PixelFormat get_pixel_format() const override { return texel_traits<T, 0>::format; }
    // Constant because the constructor takes its traits with N = 0, none of which has half
    // storage.
    bool is_half() const override { return false; }
};

} // namespace velgrane::nvcc
