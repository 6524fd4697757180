#pragma once

#include "state/value_types.h"

namespace velgrane::states {

// Strength of one frame-to-frame variation (film breath, gate weave).
struct TimeCurve {
    MappedRange impact;
};

} // namespace velgrane::states
