#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velgrane::overlay {

// One stored overlay image and the resolution class it serves.
struct image_entry {
    int resolution;
    std::string name;
    const std::uint8_t* data; // the PNG file in the program's data
    std::uint64_t size;       // its stored 32-bit length
};

// The false-colour gradient for the resolution classes 0, 1 and 2, in that order
// ("falsecolor_gradient_1k", "_4k", "_8k"); every entry holds the same image.
const std::vector<image_entry>& false_color_gradient_images();

// The false-colour scale, likewise ("falsecolor_scale_1k", "_4k", "_8k").
const std::vector<image_entry>& false_color_scale_images();

} // namespace velgrane::overlay
