#pragma once

#include "gpu/core/math.h"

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
    // Field order and widths of VLGR_GammaParameters.
    struct GammaParameters {
        std::uint32_t enabled = 0;
        float base = 0.0f;
        float lin_side_break = 0.0f;
        float lin_side_coeff = 0.0f;
        float lin_side_offset = 0.0f;
        float lin_side_slope = 0.0f;
        float gamma_side_break = 0.0f;
    };

    // Field order and widths of VLGR_LogParameters.
    struct LogParameters {
        std::uint32_t enabled = 0;
        float base = 0.0f;
        float log_side_slope = 0.0f;
        float log_side_offset = 0.0f;
        float lin_side_slope = 0.0f;
        float lin_side_offset = 0.0f;
        float lin_side_break = 0.0f;
        float log_side_break = 0.0f;
        float linear_slope = 0.0f;
        float linear_offset = 0.0f;
        float log2_base = 0.0f;
    };

    struct ColorSpaceParameters {
        GammaParameters gamma;
        LogParameters log;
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
