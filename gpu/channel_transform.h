#pragma once

#include "gpu/core/math.h"
#include "gpu/kernels/shared_enums.h"
#include "gpu/vector_types.h"

#include <array>
#include <cstdint>

namespace velgrane {

// How the channels of an image are moved into a log or power domain while they are split off
// it, and back when they are merged. Per channel: slope, offset and an on flag.
struct ChannelTransform {
    VLGR_TransformType type = VLGR_log_linear;
    math::float4 slope{0.0f, 0.0f, 0.0f, 0.0f};
    math::float4 offset{1.0f, 1.0f, 1.0f, 1.0f};
    math::uint4 enabled{0u, 0u, 0u, 0u};
    VLGR_TransformDirection direction = VLGR_None;
    // The splitter applies the transform only when split_enabled is set, the merger only when
    // merge_enabled is set.
    bool split_enabled = true;
    bool merge_enabled = true;
};

// The same transform in the opposite direction (none stays none): what undoes a split.
ChannelTransform inverted(const ChannelTransform& transform);

// A channel's resolution relative to its image, per axis.
struct ChannelScale {
    float x = 1.0f;
    float y = 1.0f;
};

using ChannelScales = std::array<ChannelScale, 4>;
// Which of red, green, blue and alpha get a buffer.
using ChannelFlags = std::array<bool, 4>;

struct ChannelsDesc {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    ChannelScales scale{};
};

} // namespace velgrane
