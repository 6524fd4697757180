/*
 * Pins the arithmetic that turns a slider's value and bounds into effect parameters. map_value
 * takes the position (value - min) / (max - min) and spreads it over the output range, while
 * map_unit adds the lower bound to that same position. The bloom case then follows one slider
 * through to the two figures derived from it.
 */
#include "state/effects.h"
#include "state/value_types.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velgrane {
namespace {

using states::MappedRange;
using states::RangeValue;

// Inversion replaces the position p by 1 - p before the output range is applied: 150 on 0..100 is
// p = 1.5, so 1.5 plain and -0.5 inverted.
TEST(MapValueTest, EndsMiddleAndInversion)
{
    struct Case {
        MappedRange range;
        bool inverted;
        float expected;
    };
    const Case cases[] = {
        {{50, 0, 100, 0, 6}, false, 3.0f},
        {{50, 0, 100, 0, 6}, true, 3.0f},
        {{0, 0, 100, 0, 6}, false, 0.0f},
        {{100, 0, 100, 0, 6}, false, 6.0f},
        {{100, 0, 100, 0, 1}, true, 0.0f},
        {{0, 0, 100, 0, 1}, true, 1.0f},
        // Signed slider onto a signed range, and a decreasing output range.
        {{-100, -100, 100, -0.8f, 0.8f}, false, -0.8f},
        {{0, -100, 100, -0.8f, 0.8f}, false, 0.0f},
        {{100, 0, 100, 1, 0.5f}, false, 0.5f},
        {{0, 0, 100, 1, 0.5f}, false, 1.0f},
        // A decreasing slider (min above max).
        {{100, 100, 0, 0.1f, 16}, false, 0.1f},
        {{0, 100, 0, 0.1f, 16}, false, 16.0f},
        // No clamping: beyond max extrapolates past out_max, below min past out_min.
        {{150, 0, 100, 0, 1}, false, 1.5f},
        {{-50, 0, 100, 0, 1}, false, -0.5f},
        {{150, 0, 100, 0, 1}, true, -0.5f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(map_value(c.range, c.inverted), c.expected)
            << c.range.value << " [" << c.range.min << ", " << c.range.max << "] -> ["
            << c.range.out_min << ", " << c.range.out_max << "] inverted " << c.inverted;
    }
}

// With min equal to max the divisor is zero and the IEEE result passes through: 10 / 0 is infinity
// for 60, 0 / 0 is NaN for 50.
TEST(MapValueTest, EmptySliderRangeIsNotGuarded)
{
    EXPECT_TRUE(std::isinf(map_value({60, 50, 50, 0, 1})));
    EXPECT_TRUE(std::isnan(map_value({50, 50, 50, 0, 1})));
}

TEST(MapValueTest, RawValueIsTheSliderValue)
{
    EXPECT_EQ(raw_value({42.5f, 0, 100, 0, 1}), 42.5f);
    EXPECT_EQ(raw_value({-7, 0, 100, 3, 4}), -7.0f);
}

// The bound is added to the position, not scaled with it: 75 on 50..100 is 25 / 50 = 0.5, plus 50.
TEST(MapUnitTest, NormalisedPositionPlusLowerBound)
{
    struct Case {
        RangeValue range;
        float expected;
    };
    const Case cases[] = {
        {{20, 0, 100}, 0.2f},
        {{0, 0, 100}, 0.0f},
        {{100, 0, 100}, 1.0f},
        {{75, 50, 100}, 50.5f},
        {{50, 50, 100}, 50.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(map_unit(c.range), c.expected)
            << c.range.value << " [" << c.range.min << ", " << c.range.max << "]";
    }
    // A slider maps by its value and bounds alone.
    EXPECT_FLOAT_EQ(map_unit(MappedRange{24.5f, 1, 48, 1, 2.5f}), 0.5f + 1.0f);
}

TEST(BloomRangesTest, DiffusionRadiusAndExtent)
{
    states::Bloom bloom;
    // 25 on 0..100 maps to 0.5 on 0..2, so the radius is 6 and the extent 18.
    bloom.bloom.diffusion_amount = {25, 0, 100, 0, 2};
    EXPECT_FLOAT_EQ(states::get_bloom_diffusion_radius(bloom.bloom), 0.5f * 12.0f);
    EXPECT_FLOAT_EQ(states::get_bloom_diffusion_extent(bloom), 0.5f * 36.0f);
}

} // namespace
} // namespace velgrane
