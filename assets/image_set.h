#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velgrane::assets {

// An ordered list of encoded images, one complete PNG file per element.
using image_set = std::vector<std::vector<std::uint8_t>>;

// One image as the program's data stores it: the PNG bytes, on a 16-byte boundary, and the
// 32-bit little-endian byte length that follows them (after zero padding to 4 bytes).
struct embedded_image {
    const std::uint8_t* data;
    const std::uint32_t* length;

    // Read unsigned: a length of 2^31 bytes or more stays that length.
    std::size_t size() const noexcept { return *length; }
    std::span<const std::uint8_t> bytes() const noexcept { return {data, size()}; }
};

// A heap copy of every entry's bytes, in entry order.
image_set copy_image_set(std::span<const embedded_image> entries);

} // namespace velgrane::assets
