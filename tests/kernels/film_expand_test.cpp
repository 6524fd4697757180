// Film expand against the stretch and the blend written out on the host.

#include "kernels/film_expand.h"
#include "tests/kernels/support/film_kernel_fixture.h"
#include "tests/kernels/support/host_blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velgrane {
namespace {

// The two points are percentages, so 12 and 85 mean 0.12 and 0.85 of the unit range; impact is
// already a 0 to 1 weight. The case tables fill this struct by position, so the order of its
// fields matters.
struct ExpandCase {
    float blacks;
    float whites;
    states::BlendingMode mode;
    float impact;
};

State expand_state(const ExpandCase& c)
{
    State state = test::test_state();
    state.expand.blacks.value = c.blacks;
    state.expand.whites.value = c.whites;
    state.expand.value.mode = c.mode;
    state.expand.value.impact = c.impact;
    return state;
}

// The expected texel, computed in double: each channel is stretched and clamped to [0, 1], then
// host_blend combines it with the untouched input, which is the base. With points 12 and 85, an
// input of 0.5 stretches to (0.5 - 0.12) / 0.73, about 0.52. The loop also runs over the fourth
// channel, but the returned alpha is the input's own.
test::Rgba expanded(const test::Rgba& in, const ExpandCase& c)
{
    const double black = c.blacks / 100.0;
    // Equal points would divide by zero, so they get a range of 1e-6, which turns the stretch into
    // a near step at the point.
    const double range = c.whites == c.blacks ? 1e-6 : c.whites / 100.0 - black;
    test::Rgba4 base{};
    test::Rgba4 s{};
    for (int i = 0; i < 4; ++i) {
        base[i] = in[i];
        s[i] = std::clamp((in[i] - black) / range, 0.0, 1.0);
    }
    const test::Rgba4 out = test::host_blend(base, s, static_cast<int>(c.mode), c.impact);
    return {float(out[0]), float(out[1]), float(out[2]), in[3]};
}

// A random frame with a row that reaches past both ends of [0, 1].
test::Image expand_frame()
{
    test::Image frame = test::random_image(31);
    for (std::uint64_t x = 0; x < frame.width; ++x) {
        // Red climbs from -0.3 to 1.3 along the row while green falls over the same span, so both
        // ends of the clamp are met in different channels of one texel. Blue goes from -0.15 to
        // 0.65.
        const float v = -0.3f + 1.6f * float(x) / float(frame.width - 1);
        frame.set(x, 0, {v, 1.0f - v, 0.5f * v, 0.6f});
    }
    return frame;
}

TEST(FilmExpand, StretchesBetweenThePointsAndBlendsInEachMode)
{
    using M = states::BlendingMode;
    // The points lie inside, outside and across the unit range, most with an impact below 1, so
    // that a wrong blend weight shows as well as a wrong stretch. The last two rows are the
    // limits: equal points, and an impact of 0.
    const std::vector<ExpandCase> cases = {
        {0.0f, 100.0f, M::Normal, 1.0f},
        {-20.0f, 120.0f, M::Normal, 1.0f},
        {12.0f, 85.0f, M::Normal, 0.6f},
        {12.0f, 85.0f, M::Luminosity, 0.7f},
        {12.0f, 85.0f, M::Color, 0.7f},
        {-10.0f, 90.0f, M::Mix, 0.45f},
        {-10.0f, 90.0f, M::Overlay, 0.8f},
        {20.0f, 110.0f, M::Min, 0.9f},
        {20.0f, 110.0f, M::Max, 0.9f},
        {5.0f, 70.0f, M::Add, 0.5f},
        {5.0f, 70.0f, M::Subtract, 0.5f},
        {30.0f, 30.0f, M::Normal, 1.0f},
        {12.0f, 85.0f, M::Overlay, 0.0f},
    };
    const test::Image source = expand_frame();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "blacks " << c.blacks << " whites " << c.whites << " mode "
                                          << static_cast<int>(c.mode) << " impact " << c.impact);
        // A new kernel for each case, so no state carries over from the one before.
        const auto kernel = test::make_film_kernel<FilmExpandKernel>(expand_state(c));
        const test::Image result = test::run_film_kernel(*kernel, source);
        EXPECT_TRUE(test::all_finite(result));
        EXPECT_TRUE(test::images_near(result, test::host_reference(source, [&](const test::Rgba& in, auto, auto) {
            return expanded(in, c);
        }), 2e-5f));
    }
}

TEST(FilmExpand, FullRangeNormalGivesTheClampedInputAndImpactZeroTheInput)
{
    const test::Image source = expand_frame();
    // Points 0 and 100 make the stretch (v - 0) / 1, which leaves the clamp as the only change to
    // colour.
    const auto clamped = test::host_reference(source, [](const test::Rgba& in, auto, auto) {
        return test::Rgba{std::clamp(in[0], 0.0f, 1.0f), std::clamp(in[1], 0.0f, 1.0f),
            std::clamp(in[2], 0.0f, 1.0f), in[3]};
    });
    auto kernel = test::make_film_kernel<FilmExpandKernel>(expand_state({0.0f, 100.0f, states::BlendingMode::Normal, 1.0f}));
    EXPECT_TRUE(test::images_near(test::run_film_kernel(*kernel, source), clamped, 1e-6f));
    EXPECT_TRUE(test::images_near(test::run_film_kernel_in_place(*kernel, source), clamped, 1e-6f));

    // The tolerance is zero and the first row lies partly outside [0, 1]: at impact 0 a red of
    // -0.3 has to come back as -0.3, not clamped to 0. The same kernel serves every mode through
    // set_state.
    for (int mode = 0; mode <= 8; ++mode) {
        kernel->set_state(expand_state({-15.0f, 80.0f, static_cast<states::BlendingMode>(mode), 0.0f}));
        const test::Image result = test::run_film_kernel(*kernel, source);
        EXPECT_TRUE(test::images_near(result, source, 0.0f)) << "mode " << mode;
    }
}

TEST(FilmExpand, EqualPointsStretchOverAMillionthAboveThePoint)
{
    // The narrowest range is 1e-6: values a few tenths of a millionth above the point land inside
    // the stretch, and 3e-6 above it is white already.
    test::Image source = test::uniform_image({0.3f, 0.3f, 0.3f, 1.0f}, 4, 1);
    // Divided by the range of 1e-6 these offsets give about -10, 0.3, 0.6 and 3, so the outer two
    // clamp to 0 and 1 and the inner two stay between.
    const float above[4] = {-1e-5f, 3e-7f, 6e-7f, 3e-6f};
    for (std::uint64_t x = 0; x < 4; ++x) {
        const float v = 0.3f + above[x];
        source.set(x, 0, {v, v, v, 1.0f});
    }
    const ExpandCase c{30.0f, 30.0f, states::BlendingMode::Normal, 1.0f};
    const auto kernel = test::make_film_kernel<FilmExpandKernel>(expand_state(c));
    const test::Image result = test::run_film_kernel(*kernel, source);
    // The host's point is the double 0.3, the device's the float: 1.2e-8 apart, 1 % of the range.
    EXPECT_TRUE(test::images_near(result, test::host_reference(source, [&](const test::Rgba& in, auto, auto) {
        return expanded(in, c);
    }), 0.03f));
    // The ends are compared exactly, since the clamp absorbs the rounding that the 0.03 above
    // allows for.
    EXPECT_EQ(result.at(0, 0)[0], 0.0f);
    EXPECT_EQ(result.at(3, 0)[0], 1.0f);
}

TEST(FilmExpand, CompressesTowardsMidGreyForPointsBeyondTheRange)
{
    // -0.2 to 1.2 maps v to (v + 0.2) / 1.4: 0 to 1/7, 1 to 6/7, mid grey kept.
    const test::Image source = test::uniform_image({0.0f, 0.5f, 1.0f, 0.3f});
    const auto kernel = test::make_film_kernel<FilmExpandKernel>(expand_state({-20.0f, 120.0f, states::BlendingMode::Normal, 1.0f}));
    // Alpha is expected back as 0.3; had it been stretched like the colours it would be about
    // 0.357.
    EXPECT_TRUE(test::images_near(test::run_film_kernel(*kernel, source),
        test::uniform_image({1.0f / 7.0f, 0.5f, 6.0f / 7.0f, 0.3f}), 1e-6f));
}

} // namespace
} // namespace velgrane
