#pragma once

#include "gpu/core/string_hash.h"
#include "state/value_types.h"

#include <cstdint>
#include <string>

namespace velgrane::states {

// One overlay layer: a damage kind, gate shape or perforation set with its switches and sliders.
// The asset tables set `enabled`, `name` and `id`, and for some kinds other values.
struct PatchState {
    bool enabled = false;
    std::string name;
    std::string id;
    // Multiplies the mapped amount when the patch count is drawn.
    float amount_factor = 1.0f;
    // Frame width in pixels that patch and gate sizes refer to.
    std::uint64_t reference_size = 3840;
    bool random_scale_y = true;
    bool random_scale_x = true;
    bool random_warp = true;
    bool random_rotation = true;
    MappedRange amount{4.0f, 0.0f, 128.0f, 0.0f, 128.0f};
    MappedRange negative_balance{0.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    MappedRange size_balance{50.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    MappedRange opacity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    MappedRange scale{50.0f, 0.0f, 100.0f, 0.0f, 2.0f};
    MappedRange chromaticity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};

    // The repository key of the layer.
    std::uint64_t get_key() const { return hash::fnv1a(id); }
};

} // namespace velgrane::states
