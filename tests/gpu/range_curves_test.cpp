/*
 * Pins two host-side curves at both ends and at the midpoint of their input ranges.
 */
#include "gpu/range_curves.h"

#include <gtest/gtest.h>

namespace velgrane {
namespace {

TEST(RangeCurves, GrainResponseRisesFromAFifthToOne)
{
    // The slider maps [0, 10] onto [0, 1].
    const auto at = [](float value) { return map_grain_response(states::MappedRange{value, 0.0f, 10.0f, 0.0f, 1.0f}); };
    EXPECT_FLOAT_EQ(at(0.0f), 0.2f);
    // A straight line from 0.2 to 1 would give 0.6 here, so 0.57 also pins the bend.
    EXPECT_FLOAT_EQ(at(5.0f), 0.2f + 0.34f + 0.03f);
    EXPECT_FLOAT_EQ(at(10.0f), 1.0f);
}

TEST(RangeCurves, InverseRampRunsFromOneDownToAHalf)
{
    EXPECT_FLOAT_EQ(inverse_ramp(-2.0f, -2.0f, 6.0f), 1.0f);
    // Halfway along the range: 1 - 0.5 * 4 / 8 = 0.75.
    EXPECT_FLOAT_EQ(inverse_ramp(2.0f, -2.0f, 6.0f), 0.75f);
    EXPECT_FLOAT_EQ(inverse_ramp(6.0f, -2.0f, 6.0f), 0.5f);
}

} // namespace
} // namespace velgrane
