#pragma once

#include "assets/image_set.h"

#include <span>
#include <string_view>

namespace velgrane::assets {

// One set as stored in the program's data, named as its accessor function.
struct embedded_set {
    std::string_view name;
    std::span<const embedded_image> entries;
};

// Every stored set in storage order: the damage sets, the gate sets format by format, then the
// false-colour images (one entry per resolution class).
std::span<const embedded_set> embedded_sets();

} // namespace velgrane::assets
