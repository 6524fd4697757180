/*
 * Compares texture descriptors and works out how many bytes an image takes in host memory,
 * reporting unknown formats and overflow instead of a wrong length.
 */
#include "gpu/texture_desc.h"

#include <tuple>

namespace velgrane {

bool TextureDesc::operator==(const TextureDesc& other) const noexcept
{
    return std::tie(width, height, depth, channels, pixel_format, type, mem_flags)
        == std::tie(other.width, other.height, other.depth, other.channels, other.pixel_format,
            other.type, other.mem_flags);
}

std::size_t bytes_per_channel(TextureDesc::PixelFormat format) noexcept
{
    switch (format) {
    case TextureDesc::rgba16float: return 2;
    case TextureDesc::rgba32float: return 4;
    case TextureDesc::rgba8uint: return 1;
    case TextureDesc::rgba16uint: return 2;
    case TextureDesc::rgba32uint: return 4;
    }
    return 0;
}

std::optional<std::size_t> texture_byte_length(const TextureDesc& desc) noexcept
{
    const std::size_t channel = bytes_per_channel(desc.pixel_format);
    if (channel == 0) {
        return std::nullopt;
    }
    // Starts from one channel's bytes and multiplies up: 4 x 2 x 1 with 4 channels of rgba16uint
    // goes 2, 8, 16, 16, 64. A zero dimension gives length 0, not an empty result.
    std::size_t length = channel;
    for (std::uint64_t factor : {desc.width, desc.height, desc.depth, desc.channels}) {
        if (__builtin_mul_overflow(length, factor, &length)) {
            return std::nullopt;
        }
    }
    return length;
}

} // namespace velgrane
