/*
 * Two scalar curves without state; neither clamps its result.
 */
#include "gpu/range_curves.h"

namespace velgrane {

float map_grain_response(const states::MappedRange& range)
{
    const float t = map_value(range);
    // The factors sum to 1: t = 0 gives 0.2, 0.5 gives 0.57 and 1 gives 1.
    return 0.2f + 0.68f * t + 0.12f * t * t;
}

float inverse_ramp(float value, float min, float max)
{
    return 0.5f + 0.5f * (1.0f - (value - min) / (max - min));
}

} // namespace velgrane
