/*
 * Turns the two embedded false-colour sets into lists of image entries, each list built on first
 * use. The entries point into the program's data, so the image bytes are not copied.
 */
#include "assets/false_color_images.h"

#include "assets/embedded_symbols.h"

#include <array>
#include <span>

namespace velgrane::overlay {
namespace {

// The position decides the class: index 1 of falsecolor_scale becomes resolution 1, named
// falsecolor_scale_4k. Entries beyond the three classes are left out.
std::vector<image_entry> table(const char* stem, std::span<const assets::embedded_image> entries)
{
    static constexpr std::array<const char*, 3> classes{"1k", "4k", "8k"};
    std::vector<image_entry> images;
    for (std::size_t i = 0; i < entries.size() && i < classes.size(); ++i)
        images.push_back({static_cast<int>(i), std::string(stem) + "_" + classes[i], entries[i].data, entries[i].size()});
    return images;
}

} // namespace

const std::vector<image_entry>& false_color_gradient_images()
{
    static const std::vector<image_entry> images = table("falsecolor_gradient", VELGRANE_EMBEDDED_ENTRIES(false_color_gradient));
    return images;
}

const std::vector<image_entry>& false_color_scale_images()
{
    static const std::vector<image_entry> images = table("falsecolor_scale", VELGRANE_EMBEDDED_ENTRIES(false_color_scale));
    return images;
}

} // namespace velgrane::overlay
