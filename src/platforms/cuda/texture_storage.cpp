/*
 * Chooses how an image is stored on the CUDA side and does the arithmetic that follows from that
 * choice. texture_storage() turns a pixel format, an image type and the device's half-float
 * support into a TextureStorage, and storage_byte_length() then uses its element size. The
 * functions keep no state, so equal arguments describe equal storage.
 */
#include "src/platforms/cuda/texture_storage.h"

#include "gpu/core/error.h"
#include "gpu/kernels/cuda/texture.h"

namespace velgrane::cuda {

TextureStorage texture_storage(TextureDesc::PixelFormat format, bool half_device, TextureDesc::Type type)
{
    TextureStorage s;
    s.dimensions = type == TextureDesc::type_3d ? 3 : (type == TextureDesc::type_1d ? 1 : 2);
    switch (format) {
    case TextureDesc::rgba16float:
        // Only 2D and 3D images have a half variant; 1D and unknown types fall back to floats.
        s.half_variant = half_device && (type == TextureDesc::type_2d || type == TextureDesc::type_3d);
        s.storage = s.half_variant ? VLGR_STORAGE_HALF : VLGR_STORAGE_FLOAT;
        s.element_size = s.half_variant ? 8 : 16;
        break;
    case TextureDesc::rgba32float:
        s.storage = VLGR_STORAGE_FLOAT;
        s.element_size = 16;
        break;
    case TextureDesc::rgba8uint:
        s.storage = VLGR_STORAGE_UCHAR;
        s.element_size = 4;
        break;
    case TextureDesc::rgba16uint:
        s.storage = VLGR_STORAGE_USHORT;
        s.element_size = 8;
        break;
    case TextureDesc::rgba32uint:
        s.storage = VLGR_STORAGE_UINT;
        s.element_size = 16;
        break;
    default:
        // A fresh value drops the dimensions already set above, so callers see 0 dimensions and a
        // zero element size.
        return TextureStorage{};
    }
    // Asked last because the answer depends on both the final texel type and the dimensions.
    s.linear = nvcc::hardware_linear(s.storage, s.dimensions);
    return s;
}

std::size_t storage_byte_length(const TextureDesc& desc, const TextureStorage& storage)
{
    // Texels have four channels, so element_size / 4 is the bytes per channel: 1920 x 1080 x 1
    // with 4 channels in half storage gives 1920 * 1080 * 4 * 2 = 16588800.
    return desc.width * desc.height * desc.depth * desc.channels * (storage.element_size / 4);
}

std::string memory_report(const std::string& error, const std::string& device_name,
    std::size_t total_bytes, std::size_t free_bytes)
{
    return plain_error_string("GPU runtime error: %s. \r\n%s has total dedicated memory %zu MB and %zu MB is free. \r\n"
                              "Please lower Project resolution, turn on Proxy Mode or upgrade your hardware",
        error.c_str(), device_name.c_str(), total_bytes >> 20, free_bytes >> 20);
}

} // namespace velgrane::cuda
