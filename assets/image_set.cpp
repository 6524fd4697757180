/*
 * Turns embedded images into byte vectors that own their data; an empty span gives an empty set.
 */
#include "assets/image_set.h"

namespace velgrane::assets {

image_set copy_image_set(std::span<const embedded_image> entries)
{
    image_set set;
    set.reserve(entries.size());
    for (const embedded_image& entry : entries) {
        const auto bytes = entry.bytes();
        set.emplace_back(bytes.begin(), bytes.end());
    }
    return set;
}

} // namespace velgrane::assets
