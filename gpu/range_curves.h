#pragma once

#include "state/value_types.h"

namespace velgrane {

// 0.2 + 0.68 t + 0.12 t^2 of the slider's mapped value t: the response of the grain size,
// amount and tone sliders.
float map_grain_response(const states::MappedRange& range);

// value in [min, max] onto 1.0 ... 0.5, reversed.
float inverse_ramp(float value, float min, float max);

} // namespace velgrane
