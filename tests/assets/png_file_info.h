#pragma once

// Reads what a PNG file says about itself, chunk by chunk, without decoding pixels.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velgrane::test {

struct PngInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    int interlace = 0;
};

// The header fields of a complete PNG file: signature, IHDR first, every chunk's CRC right,
// IEND last and ending at the last byte. Empty when any of that fails; `problem` says why.
std::optional<PngInfo> read_png_info(std::span<const std::uint8_t> file, std::string* problem = nullptr);

} // namespace velgrane::test
