#pragma once

#include "gpu/core/math.h"
#include "gpu/kernels/stream_space.h"

#include <cstdint>
#include <string>

namespace velgrane {

// Kernel names VLGR_Pass, VLGR_ColorSpace, VLGR_Camera.
enum class StreamSpaceType : std::int32_t {
    Pass = -1,
    ColorSpace = 0,
    Camera = 30,
};

// A colour and transfer space of the input stage: the host twin of the kernel's VLGR_StreamSpace,
// which the stream transform fills from it.
struct StreamSpace {
    // The device's records: one definition for both sides.
    using GammaParameters = ::VLGR_GammaParameters;
    using LogParameters = ::VLGR_LogParameters;

    // All zero unless set: both curves off.
    struct ColorSpaceParameters {
        GammaParameters gamma{};
        LogParameters log{};
    };

    struct TransformFunc {
        bool is_identity = true;
        math::float4x4 cs_forward_matrix = math::float4x4(arma::fill::eye);
        math::float4x4 cs_inverse_matrix = math::float4x4(arma::fill::eye);
        ColorSpaceParameters cs_params;
    };

    // `data` is borrowed, never owned: it points at tables that outlive every space holding them
    // (the built-in print-log cubes, LUT caches), which is what keeps a state copy cheap.
    struct LutParameters {
        bool enabled = false;
        std::uint32_t size = 1;
        std::uint32_t channels = 4;
        const float* data = nullptr;
    };

    struct TransformLut {
        bool is_identity = true;
        LutParameters forward;
        LutParameters inverse;
    };

    StreamSpaceType type = StreamSpaceType::ColorSpace;
    bool expandable = false;
    TransformFunc transform_func;
    TransformLut transform_lut;
    std::string id = "rec_709_g22";
    std::string name = "Rec.709";
};

static_assert(sizeof(StreamSpace::GammaParameters) == 7 * 4);
static_assert(sizeof(StreamSpace::LogParameters) == 11 * 4);

} // namespace velgrane
