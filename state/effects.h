/*
 * Holds the settings of the grain, halation, bloom and vignette effects as plain values with their
 * defaults; in a default state only grain is enabled. A MappedRange lists the slider value, its
 * two bounds and then the output range, and map_value turns the first into the last. Passes need
 * the mapped number: the same slider end of 100 stands for 16 in one field and 1.5 in another. The
 * initialisers are positional, so the order of the five numbers matters.
 */
#pragma once

#include "gpu/core/math.h"
#include "state/value_types.h"

#include <array>
#include <cstdint>

namespace velgrane::states {

struct MaskView {
    bool mode = false;
    float level = 1.0f;
};

// The RangeValue sliders have no output range, only a value and bounds. In resolution_factor the
// bounds are swapped, so slider 100 stands for 0.1 and slider 0 for 16; code that clamps to the
// bounds has to sort them first.
struct Grain {
    struct CanvasSize {
        float width = 5200.0f;
        float height = 3100.0f;
    };

    bool include = true;
    bool enabled = true;
    CanvasSize canvas_size;
    MappedRange scale{1.0f, 1.0f, 48.0f, 1.0f, 2.5f};
    RangeValue amount{20.0f, 0.0f, 100.0f};
    RangeValue shadows{50.0f, 0.0f, 100.0f};
    RangeValue midtones{75.0f, 0.0f, 100.0f};
    RangeValue highlights{50.0f, 0.0f, 100.0f};
    RangeValue color{50.0f, 0.0f, 100.0f};
    // A decreasing slider: min 100, max 0.
    MappedRange resolution_factor{75.0f, 100.0f, 0.0f, 0.1f, 16.0f};
    float cluster_size = 1.6f;
    float rotation = 1.0f;
    bool is_colored = true;
    bool is_clustered = true;
    // 0 and 1 select the grain kernels' two sizing modes.
    std::int32_t resolution_type = 0;
    // 0 film grain, 1 scan grain; any other value runs neither.
    std::int32_t type = 0;
};

struct Halation {
    struct Exposure {
        MappedRange threshold{80.0f, 0.0f, 100.0f, 0.0f, 1.0f};
        // The output ranges of low and high are offset by 0.05: low ends at 0.95 and high starts
        // at 0.05, so low stops short of 1 and high short of 0.
        MappedRange low{0.0f, 0.0f, 100.0f, 0.0f, 0.95f};
        MappedRange high{80.0f, 0.0f, 100.0f, 0.05f, 1.0f};
    };

    bool include = true;
    bool enabled = false;
    float basic_size = 1080.0f;
    MaskView mask_view;
    Exposure exposure;
    MappedRange local_diffusion{15.0f, 0.0f, 100.0f, 0.0f, 16.0f};
    MappedRange hue{50.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    // Slider 0 stands for -0.5 here, not for zero, so the lowest setting is not a neutral one.
    MappedRange power{40.0f, 0.0f, 100.0f, -0.5f, 2.0f};
    MappedRange smoothness{0.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    MappedRange blue_compensation{0.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    MappedRange global_diffusion{15.0f, 0.0f, 100.0f, 0.0f, 1.5f};
    MappedRange opacity{80.0f, 0.0f, 100.0f, 0.0f, 1.0f};
};

struct Bloom {
    struct EdgesMask {
        float edge_radius = 5.0f;
        float edge_width = 4.0f;
        float edge_strength = 2.0f;
        MappedRange details_radius{50.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    };

    struct Thresholds {
        // A raw slider value with its bounds; unlike a MappedRange it carries no output range.
        float upper_value = 80.0f;
        float min = 0.0f;
        float max = 100.0f;
    };

    struct InverseMask {
        float edge_radius = 32.0f;
    };

    struct Params {
        Thresholds thresholds;
        MappedRange diffusion_amount{70.0f, 0.0f, 100.0f, 0.0f, 1.0f};
        MappedRange brightness_amplify{50.0f, 0.0f, 100.0f, 0.0f, 1.1f};
        InverseMask inverse_mask;
    };

    bool include = true;
    bool enabled = false;
    float basic_size = 1080.0f;
    MaskView mask_view;
    MappedRange lights_mask_level{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    EdgesMask edges_mask;
    Params bloom;
    MappedRange falloff{30.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    MappedRange saturation{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    MappedRange impact{60.0f, 0.0f, 100.0f, 0.0f, 1.0f};
};

// Radii of the bloom pass in pixels of its basic size.
inline float get_bloom_diffusion_radius(const Bloom::Params& params)
{
    // A mapped amount of 0.7 gives 8.4 pixels, and the top of the range, 1, gives 12.
    return map_value(params.diffusion_amount) * 12.0f;
}

inline float get_bloom_diffusion_extent(const Bloom& bloom)
{
    // Reads the same slider as the radius and is three times as large: 0.7 gives 25.2 against 8.4.
    // Changing one factor alone breaks that ratio.
    return map_value(bloom.bloom.diffusion_amount) * 36.0f;
}

struct Vignette {
    struct Position {
        math::float2 coord{0.0f, 0.0f};
        bool in_progress = false;
    };

    bool include = true;
    bool enabled = false;
    MaskView mask_view;
    std::array<MappedRange, 2> gradient{
        MappedRange{50.0f, 0.0f, 100.0f, 0.0f, 1.0f},
        MappedRange{100.0f, 0.0f, 100.0f, 0.0f, 1.0f},
    };
    MappedRange exposure{-0.25f, -2.0f, 2.0f, 0.0f, 1.0f};
    Position position;
    // The default 0 is the middle of this slider, not its low end, so it does not map to the
    // bottom of the output range.
    MappedRange ratio{0.0f, -100.0f, 100.0f, 0.0f, 1.0f};
    MappedRange opacity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
};

} // namespace velgrane::states
