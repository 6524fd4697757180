#pragma once

#include "gpu/texture_desc.h"

#include <cstddef>
#include <string>

namespace velgrane::cuda {

// Which nvcc::texture class holds an image, and how many bytes one texel takes in every copy
// and in the byte length.
struct TextureStorage {
    // 1, 2 or 3 for texture1d, texture2d, texture3d; 0 when nothing is made (a pixel format
    // outside the enumeration).
    int dimensions = 0;
    // The texel type, VLGR_STORAGE_*.
    unsigned storage = 0;
    // The half-float variant (N = 1) of texture2d or texture3d.
    bool half_variant = false;
    std::size_t element_size = 0;
    // Filtered by the texture unit (else point-sampled, the device filters).
    bool linear = false;

    friend bool operator==(const TextureStorage&, const TextureStorage&) = default;
};

// The storage of an image of a pixel format and type on a device with or without native
// half-float images. Types above 3D get 2D storage.
TextureStorage texture_storage(TextureDesc::PixelFormat format, bool half_device, TextureDesc::Type type);

// width x height x depth x channels x (element size / 4): the byte length of an image.
std::size_t storage_byte_length(const TextureDesc& desc, const TextureStorage& storage);

// The text of a failed image allocation: the error, the device and its memory in MB.
std::string memory_report(const std::string& error, const std::string& device_name,
    std::size_t total_bytes, std::size_t free_bytes);

} // namespace velgrane::cuda
