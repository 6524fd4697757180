#include "network/signing/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace ed25519 {

std::uint32_t crc32(std::span<const unsigned char> bytes)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // zlib counts in uInt; feed oversized inputs in pieces.
    constexpr std::size_t piece = std::numeric_limits<uInt>::max();
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::size_t n = std::min(piece, bytes.size() - at);
        crc = ::crc32(crc, bytes.data() + at, static_cast<uInt>(n));
    }
    return static_cast<std::uint32_t>(crc);
}

} // namespace ed25519
