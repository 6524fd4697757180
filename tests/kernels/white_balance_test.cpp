// The white balance's device kernel against a host version of its adaptation, with the cases
// of temperature and tint: identity, direction, the two slopes of temperature, clamping.

#include "tests/kernels/host_color.h"

#include <gtest/gtest.h>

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

std::vector<float> run(const test::Frame& in, float temperature, float tint)
{
    return test::run_device_kernel("kernel_white_balance", in, [&](CommandEncoder& encoder) {
        encoder.set(temperature, 2);
        encoder.set(tint, 3);
    });
}

TEST(WhiteBalance, EachSettingMatchesTheAdaptationOnAFrame)
{
    const test::Frame frame = test::with_out_of_range_row(test::random_frame(64, 36, 25));
    const float settings[][2] = {{0.8f, 0.0f}, {-0.8f, 0.0f}, {0.0f, 0.8f}, {0.0f, -0.8f}, {0.3f, -0.5f},
        {-0.45f, 0.25f}};
    for (const auto& s : settings) {
        const auto out = run(frame, s[0], s[1]);
        test::expect_close(out, test::map_rgb(frame, [&](const test::Rgb& c) {
            return host_white_balance(c, s[0], s[1]);
        }), 2e-5f, frame.width);
        test::expect_alpha_of(out, frame);
    }
}

TEST(WhiteBalance, NeutralSettingsGiveTheInputClamped)
{
    const test::Frame frame = test::with_out_of_range_row(test::random_frame(64, 36, 26));
    const auto out = run(frame, 0.0f, 0.0f);
    std::vector<float> clamped = frame.rgba;
    for (std::size_t i = 0; i < clamped.size(); ++i) {
        if (i % 4 != 3) {
            clamped[i] = std::clamp(clamped[i], 0.0f, 1.0f);
        }
    }
    test::expect_close(out, clamped, 1e-5f, frame.width);
}

// On a grey: a warmer temperature raises red and lowers blue, a cooler one the reverse, and
// the cool side moves twice as fast per unit; a positive tint takes green away.
TEST(WhiteBalance, TemperatureAndTintMoveGreyTheirWay)
{
    const test::Frame grey = test::frame_of({{0.5, 0.5, 0.5}});
    const auto warm = run(grey, 0.5f, 0.0f);
    const auto cool = run(grey, -0.5f, 0.0f);
    EXPECT_GT(warm[0], 0.5f + 0.03f);
    EXPECT_LT(warm[2], 0.5f - 0.03f);
    EXPECT_LT(cool[0], 0.5f - 0.03f);
    EXPECT_GT(cool[2], 0.5f + 0.03f);
    EXPECT_GT(cool[2] - 0.5f, 2.0f * (0.5f - warm[2]));
    const auto magenta = run(grey, 0.0f, 0.5f);
    const auto green = run(grey, 0.0f, -0.5f);
    EXPECT_LT(magenta[1], 0.5f - 0.01f);
    EXPECT_GT(green[1], 0.5f + 0.01f);
}

} // namespace
} // namespace velgrane
