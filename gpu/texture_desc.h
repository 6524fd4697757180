#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velgrane {

// What image to make: every image is stored with four channels; `channels` only enters the
// byte length.
struct TextureDesc {
    enum PixelFormat : std::uint32_t {
        rgba16float = 0,
        rgba32float = 1,
        rgba8uint = 2,
        rgba16uint = 3,
        rgba32uint = 4,
    };
    enum Type : std::uint32_t {
        type_1d = 0,
        type_2d = 1,
        type_3d = 2,
    };
    // Access bits; 8 (no bit of these) marks images the host never fills or reads.
    enum MemFlags : std::uint32_t {
        read_write = 1,
        write_only = 2,
        read_only = 4,
    };

    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t depth = 1;
    std::uint64_t channels = 4;
    PixelFormat pixel_format = rgba32float;
    Type type = type_2d;
    std::uint32_t mem_flags = read_write;
    std::string label;

    // The label names an image; it never makes two descriptors differ.
    bool operator==(const TextureDesc& other) const noexcept;
};

// Pixel formats of the images made by size (Command::make_texture).
inline constexpr TextureDesc::PixelFormat default_pixel_format_1d = TextureDesc::rgba32float;
inline constexpr TextureDesc::PixelFormat default_pixel_format_2d = TextureDesc::rgba32float;
inline constexpr TextureDesc::PixelFormat default_pixel_format_3d = TextureDesc::rgba32float;

// Bytes of one channel in host layout; 0 for a value outside the enumeration.
std::size_t bytes_per_channel(TextureDesc::PixelFormat format) noexcept;

// width x height x depth x channels x bytes per channel, or nothing when the format is unknown
// or the product does not fit in size_t.
std::optional<std::size_t> texture_byte_length(const TextureDesc& desc) noexcept;

} // namespace velgrane
