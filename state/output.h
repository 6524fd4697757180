#pragma once

#include "gpu/core/math.h"
#include "state/value_types.h"

#include <cstdint>

namespace velgrane::states {

// Exposure zones shown in false colours, with a gradient legend and a scale.
struct FalseColors {
    bool include = true;
    bool enabled = false;
    bool scale_enabled = true;
};

// Pixels below levels.x or above levels.y marked.
struct ClippingColors {
    bool include = true;
    bool enabled = false;
    math::float2 levels{5.0f / 255.0f, 250.0f / 255.0f};
};

// The end of the film pipeline.
struct Output {
    bool include = true;
    bool space_active = true;
    FalseColors false_colors;
    ClippingColors clipping_colors;
    MappedRange opacity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
};

// Export choices: carried, copied and written, never read by a pass.
struct Export {
    struct Options {
        std::int32_t resolution = 1;
    };

    struct Enabled {
        bool grain = false;
        bool bloom = false;
        bool halation = false;
        bool vignette = false;
        bool film_damage = false;
        bool auto_expand = false;
        bool film_breath = false;
        bool gate_weave = false;
        bool overscan = false;
        bool camera_profile = true;
        bool film_compression = true;
        bool developer = true;
    };

    Options options;
    Enabled enabled;
};

} // namespace velgrane::states
