// The host arithmetic of the two grain kernels: canvas sizes, blur radii, the grain curve,
// the generator's options and the scan grain's scale, against values worked out by hand from
// the formulas.

#include "kernels/film_grain.h"
#include "kernels/scan_grain.h"
#include "state/state.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace velgrane {
namespace {

// No size computed below exceeds 16384 on either axis, so cases with this limit show the uncapped
// result.
constexpr Extent large{16384, 16384, 1};

struct SizeCase {
    float canvas_width;
    float canvas_height;
    std::uint64_t width;
    std::uint64_t height;
    Extent max_size;
    Extent expected;
};

// The scale factor is taken in double precision: at 1280 x 720 single precision makes
// 720 x (3100 / 720) = 3099.9998 and would truncate to 3099 rows.
TEST(GrainSizes, GrainTextureFollowsTheCanvasAndIsCappedPerAxis)
{
    // The sizes fit one scale factor, the larger of canvas width / frame width and canvas height /
    // frame height, with the products truncated. For 1920 x 1080 it is 3100 / 1080 = 2.870 and
    // 1920 becomes 5511.1, so 5511; for 720 x 1280 it is 5200 / 720 = 7.222 and 1280 becomes 9244.
    // A cap cuts one axis and leaves the other, so the aspect ratio may change.
    const SizeCase cases[] = {
        {5200.0f, 3100.0f, 1920, 1080, large, {5511, 3100, 1}},
        {5200.0f, 3100.0f, 1280, 720, large, {5511, 3100, 1}},
        {5200.0f, 3100.0f, 3840, 2160, large, {5511, 3100, 1}},
        {5200.0f, 3100.0f, 2048, 858, large, {7399, 3100, 1}},
        {5200.0f, 3100.0f, 720, 1280, large, {5200, 9244, 1}},
        {96.0f, 54.0f, 48, 27, large, {96, 54, 1}},
        {5200.0f, 3100.0f, 1920, 1080, {4096, 4096, 1}, {4096, 3100, 1}},
        {5200.0f, 3100.0f, 1920, 1080, {16384, 2048, 1}, {5511, 2048, 1}},
        {5200.0f, 3100.0f, 1920, 1080, {1000, 500, 1}, {1000, 500, 1}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " max " << c.max_size.width
                                        << "x" << c.max_size.height);
        EXPECT_EQ(film_grain_texture_size({c.canvas_width, c.canvas_height}, c.width, c.height, c.max_size),
            c.expected);
    }
}

TEST(GrainSizes, GrainCurveOfTheSliderPosition)
{
    EXPECT_FLOAT_EQ(grain_curve({0.0f, 0.0f, 100.0f}), 0.2f);
    // With t = 0.5 the terms are 0.2, 0.68 t and 0.12 t x t, which add up to 0.57.
    EXPECT_FLOAT_EQ(grain_curve({50.0f, 0.0f, 100.0f}), 0.2f + 0.34f + 0.03f);
    EXPECT_FLOAT_EQ(grain_curve({100.0f, 0.0f, 100.0f}), 1.0f);
}

// Default state at 1920 x 1080: f = 3100 / 1080, map_unit(scale) = 1, map_value of the
// resolution factor = 0.1 + 15.9 x 0.25 = 4.075, a = 0.2.
TEST(GrainSizes, BlurRadiiOfTheDefaultStateAndItsEdges)
{
    const double f = 3100.0 / 1080.0;
    const states::Grain grain;
    EXPECT_NEAR(grain_scale_factor(grain.canvas_size, 1920, 1080), f, 1e-12);
    const double base = 4.075 / f;
    // The amount enters as 0.3 a x a + 0.7 a + 0.05, here 0.202, so the radius is about 1.420 x
    // 1.6 x 0.202 = 0.459.
    EXPECT_NEAR(film_grain_blur_radius(grain, f), base * 1.6 * (0.3 * 0.04 + 0.7 * 0.2 + 0.05), 1e-5);
    // The last factor is the curve of the test above at t = 0.2.
    EXPECT_NEAR(scan_grain_blur_radius(grain, f), base * 1.87 * (0.2 + 0.68 * 0.2 + 0.12 * 0.04), 1e-5);

    states::Grain fast = grain;
    fast.resolution_type = 1;
    // Type 1 swaps the factor 1.6 for 1.2; type 2 gives the default's radius again.
    EXPECT_NEAR(film_grain_blur_radius(fast, f), base * 1.2 * 0.202, 1e-5);
    fast.resolution_type = 2;
    EXPECT_NEAR(film_grain_blur_radius(fast, f), base * 1.6 * 0.202, 1e-5);

    states::Grain none = grain;
    none.amount.value = 0.0f;
    // Without any amount the constant 0.05 still leaves a small blur.
    EXPECT_NEAR(film_grain_blur_radius(none, f), base * 1.6 * 0.05, 1e-5);

    // A resolution factor mapped below zero blurs by nothing.
    states::Grain negative = grain;
    negative.resolution_factor.value = 110.0f;
    EXPECT_EQ(film_grain_blur_radius(negative, f), 0.0f);
    EXPECT_EQ(scan_grain_blur_radius(negative, f), 0.0f);
}

TEST(GrainSizes, GeneratorOptionsOfAState)
{
    State state;
    FilmGrainGenerator::Options options = film_grain_options(state);
    EXPECT_EQ(options.is_clustered, 1);
    EXPECT_EQ(options.colored, 1);
    EXPECT_FLOAT_EQ(options.cluster_size, 1.6f);
    EXPECT_FLOAT_EQ(options.scale, 1.0f);
    EXPECT_FLOAT_EQ(options.color, 0.5f);
    EXPECT_FLOAT_EQ(options.rotation, 1.0f);

    state.grain_options.is_colored = false;
    state.grain_options.is_clustered = false;
    state.grain_options.scale.value = 30.0f;
    state.grain_options.rotation = 0.25f;
    options = film_grain_options(state);
    // A state without colour gives the colour option its full 1.0, not zero, while is_clustered
    // stays 1 whatever the state holds.
    EXPECT_FLOAT_EQ(options.color, 1.0f);
    EXPECT_EQ(options.is_clustered, 1);
    EXPECT_FLOAT_EQ(options.scale, 1.4f);
    EXPECT_FLOAT_EQ(options.rotation, 0.25f);
    state.grain_options.scale.value = 0.1f;
    // Together with the 30 above, this pins the generator's scale at 1.4 for a large setting and
    // 0.5 for a tiny one.
    EXPECT_FLOAT_EQ(film_grain_options(state).scale, 0.5f);
}

TEST(GrainSizes, ScanGrainScaleDoublesFromFullHdToUhd)
{
    const states::Grain grain;
    EXPECT_FLOAT_EQ(scan_grain_scale(grain, 1920, 1080), 2.4f);
    EXPECT_FLOAT_EQ(scan_grain_scale(grain, 3840, 2160), 4.8f);
    EXPECT_FLOAT_EQ(scan_grain_scale(grain, 1280, 720), 2.4f * 720.0f / 1080.0f);
    // Only the height grows against the first case, and the scale follows it: 2.4 x 1440 / 1080 =
    // 3.2.
    EXPECT_FLOAT_EQ(scan_grain_scale(grain, 1920, 1440), 2.4f * 1440.0f / 1080.0f);
}

} // namespace
} // namespace velgrane
