// The white balance made from the state, against a host version of its adaptation, with the
// cases of temperature and tint: identity, direction, the two slopes of temperature, clamping.

#include "kernels/white_balance.h"
#include "tests/kernels/host_color.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velgrane {
namespace {

using Matrix = std::array<test::Rgb, 3>;

test::Rgb times(const Matrix& m, const test::Rgb& v)
{
    test::Rgb r{};
    for (int i = 0; i < 3; ++i) {
        r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    }
    return r;
}

test::Rgb host_white_balance(const test::Rgb& rgb, double t, double n)
{
    const double x = t < 0.0 ? 0.31271 - t * 0.1 : 0.31271 - t * 0.05;
    const double y = 2.87 * x - 3.0 * x * x - 0.27509507 + n * 0.05;
    const Matrix cone = {{{0.7328, 0.4296, -0.1624}, {-0.7036, 1.6975, 0.0061}, {0.0030, 0.0136, 0.9834}}};
    const test::Rgb white = times(cone, {x / y, 1.0, (1.0 - x - y) / y});
    const Matrix to_lms = {{{0.390405, 0.549941, 0.00892632}, {0.0708416, 0.963172, 0.00135775},
        {0.0231082, 0.128021, 0.936245}}};
    const Matrix to_rgb = {{{2.85847, -1.62879, -0.0248910}, {-0.210182, 1.15820, 0.000324281},
        {-0.0418120, -0.118169, 1.06867}}};
    test::Rgb lms = times(to_lms, rgb);
    const test::Rgb d65 = {0.949237, 1.03542, 1.08728};
    for (int k = 0; k < 3; ++k) {
        lms[k] *= d65[k] / white[k];
    }
    test::Rgb out = times(to_rgb, lms);
    for (double& c : out) {
        c = std::clamp(c, 0.0, 1.0);
    }
    return out;
}

// Temperature and tint as the state holds them, in [-100, 100]; the pass sees them mapped
// onto [-0.8, 0.8].
test::Image run(const test::Image& in, float temperature, float tint)
{
    State state = test::test_state();
    state.input.wb.temperature.value = temperature;
    state.input.wb.tint.value = tint;
    const auto kernel = test::make_film_kernel<WBKernel>(test::test_state());
    kernel->set_state(state);
    return test::run_film_kernel(*kernel, in);
}

TEST(WhiteBalance, EachSettingMatchesTheAdaptationOnAFrame)
{
    const test::Image frame = test::with_out_of_range_row(test::random_image(25));
    const float settings[][2] = {{100.0f, 0.0f}, {-100.0f, 0.0f}, {0.0f, 100.0f}, {0.0f, -100.0f},
        {37.5f, -62.5f}, {-56.25f, 31.25f}};
    for (const auto& s : settings) {
        const test::Image out = run(frame, s[0], s[1]);
        EXPECT_TRUE(test::images_near(out, test::map_rgb(frame, [&](const test::Rgb& c) {
            return host_white_balance(c, s[0] * 0.008, s[1] * 0.008);
        }), 2e-5f));
        EXPECT_TRUE(test::alpha_of(out, frame));
    }
}

TEST(WhiteBalance, NeutralSettingsGiveTheInputClamped)
{
    const test::Image frame = test::with_out_of_range_row(test::random_image(26));
    test::Image clamped = frame;
    for (std::size_t i = 0; i < clamped.rgba.size(); ++i) {
        if (i % 4 != 3) {
            clamped.rgba[i] = std::clamp(clamped.rgba[i], 0.0f, 1.0f);
        }
    }
    EXPECT_TRUE(test::images_near(run(frame, 0.0f, 0.0f), clamped, 1e-5f));
}

// On a grey: a warmer temperature raises red and lowers blue, a cooler one the reverse, and
// the cool side moves more than twice as far for the same slider distance; a positive tint
// takes green away.
TEST(WhiteBalance, TemperatureAndTintMoveGreyTheirWay)
{
    const test::Image grey = test::frame_of({{0.5, 0.5, 0.5}});
    const auto warm = run(grey, 62.5f, 0.0f).rgba;
    const auto cool = run(grey, -62.5f, 0.0f).rgba;
    EXPECT_GT(warm[0], 0.5f + 0.03f);
    EXPECT_LT(warm[2], 0.5f - 0.03f);
    EXPECT_LT(cool[0], 0.5f - 0.03f);
    EXPECT_GT(cool[2], 0.5f + 0.03f);
    EXPECT_GT(cool[2] - 0.5f, 2.0f * (0.5f - warm[2]));
    const auto magenta = run(grey, 0.0f, 62.5f).rgba;
    const auto green = run(grey, 0.0f, -62.5f).rgba;
    EXPECT_LT(magenta[1], 0.5f - 0.01f);
    EXPECT_GT(green[1], 0.5f + 0.01f);
}

} // namespace
} // namespace velgrane
