#pragma once

#include "state/clut_file.h"
#include "state/stream_space.h"
#include "state/value_types.h"

namespace velgrane::states {

// The camera-profile stage.
struct Camera {
    // Source exposure compensation: the source-boost pass takes `compensation` as it is; the
    // bounds and step travel with it for the interface.
    struct Exposure {
        bool enabled = true;
        float compensation = 0.0f;
        float min = -3.0f;
        float max = 3.0f;
        float delim = 4.0f;
    };

    bool include = true;
    bool enabled = true;
    CLutFile profile;
    Exposure exposure;
};

struct WhiteBalance {
    MappedRange temperature{0.0f, -100.0f, 100.0f, -0.8f, 0.8f};
    MappedRange tint{0.0f, -100.0f, 100.0f, -0.8f, 0.8f};
};

// Chromatic-aberration reduction.
struct CAReduction {
    bool include = true;
    bool enabled = false;
    float basic_size = 720.0f;
    MappedRange amount{50.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    MappedRange details{50.0f, 0.0f, 100.0f, 0.0f, 6.0f};
};

// Source contrast and colour adjustments of the source-boost pass.
struct Developer {
    bool include = true;
    bool enabled = false;
    MappedRange contrast{0.0f, -100.0f, 100.0f, -1.0f, 1.0f};
    MappedRange midtone_point{0.0f, -50.0f, 50.0f, -0.5f, 0.5f};
    MappedRange color_contrast{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    MappedRange color_boost{0.0f, -100.0f, 100.0f, -1.0f, 1.0f};
};

// How frames enter the film pipeline.
struct Input {
    bool include = true;
    bool enabled = false;
    bool precision_half = true;
    bool space_active = true;
    StreamSpace space;
    // Never assigned after construction: the pipeline compares `space` against it to tell
    // whether the input needs converting at all.
    StreamSpace default_space;
    Camera camera;
    WhiteBalance wb;
    CAReduction ca_reduction;
    Developer developer;
};

} // namespace velgrane::states
