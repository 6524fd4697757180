// The source boost's device kernel against a host version of its curves, with the cases of
// each slider: identity settings, the direction of every effect, alpha and out-of-range input.

#include "tests/kernels/device_run.h"
#include "tests/kernels/host_color.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velgrane {
namespace {

struct Boost {
    float exposure = 0.0f;
    float gain = 0.0f;
    float base_line_in = 0.0f;
    float gain_color = 1.0f;
    float color_boost = 0.0f;
    bool developer = true;
};

double sigmoid(double x, double sg)
{
    return (1.0 / (2.0 / (1.0 + std::exp(-sg)) - 1.0)) * (2.0 / (1.0 + std::exp(-x * sg)) - 1.0);
}

double inverse_sigmoid(double x, double sg)
{
    return -std::log(1.0 / ((x * (2.0 / (1.0 + std::exp(-sg)) - 1.0)) / 2.0 + 0.5) - 1.0) / sg;
}

test::Rgb host_boost(test::Rgb rgb, const Boost& b)
{
    if (b.developer) {
        const double sg = b.gain * 5.0;
        const double base = 0.5 - b.base_line_in;
        const test::Rgb unprocessed = rgb;
        for (double& c : rgb) {
            if (std::abs(sg) >= 0.0001) {
                c = sg >= 0.0 ? sigmoid(c - base, sg) + base : inverse_sigmoid(std::clamp(c, 0.0, 1.0) - base, -sg) + base;
            }
            c = std::clamp(c, 0.0, 1.0);
        }
        const test::Rgb luma_only = test::set_lum(unprocessed, test::luma(rgb));
        for (int k = 0; k < 3; ++k) {
            rgb[k] = luma_only[k] + (rgb[k] - luma_only[k]) * b.gain_color;
        }
        test::Rgb yuv = test::rgb_to_yuv_n(rgb);
        const double cb = b.color_boost * 5.0 + 0.00001;
        for (int k = 1; k < 3; ++k) {
            if (std::abs(cb) >= 0.0001) {
                yuv[k] = cb >= 0.0 ? sigmoid(2.0 * yuv[k], cb) / 2.0 : inverse_sigmoid(yuv[k], -cb);
            }
        }
        rgb = test::yuv_n_to_rgb(yuv);
    }
    for (double& c : rgb) {
        c = std::clamp(c * std::exp2(b.exposure), 0.0, 1.0);
    }
    return rgb;
}

std::vector<float> run(const test::Frame& in, const Boost& b)
{
    return test::run_device_kernel("kernel_velgrane_source_boost", in, [&](CommandEncoder& encoder) {
        encoder.set(b.exposure, 2);
        encoder.set(b.gain, 3);
        encoder.set(b.base_line_in, 4);
        encoder.set(b.gain_color, 5);
        encoder.set(b.color_boost, 6);
        encoder.set(b.developer, 7);
    });
}

std::vector<float> reference(const test::Frame& in, const Boost& b)
{
    return test::map_rgb(in, [&](const test::Rgb& c) { return host_boost(c, b); });
}

TEST(SourceBoost, EachSettingMatchesTheCurvesOnAFrame)
{
    const test::Frame frame = test::random_frame(64, 36, 15);
    const Boost cases[] = {
        {.developer = false},
        {.exposure = 1.0f, .developer = false},
        {.exposure = -1.5f},
        {.gain = 0.6f},
        {.gain = -0.6f},
        {.gain = 1.0f, .base_line_in = 0.3f, .gain_color = 0.0f},
        {.gain = -1.0f, .base_line_in = -0.5f, .gain_color = 0.4f},
        {.gain = 0.3f, .color_boost = 0.7f},
        {.gain = -0.3f, .base_line_in = 0.2f, .color_boost = -0.8f},
        {.exposure = 0.5f, .gain = 0.8f, .base_line_in = -0.2f, .gain_color = 0.5f, .color_boost = 0.4f},
    };
    for (const Boost& b : cases) {
        const auto out = run(frame, b);
        test::expect_close(out, reference(frame, b), 2e-4f, frame.width);
        test::expect_alpha_of(out, frame);
    }
}

TEST(SourceBoost, WithoutTheDeveloperOnlyTheExposureActsAndTheResultIsClamped)
{
    const test::Frame frame = test::with_out_of_range_row(test::random_frame(64, 36, 16));
    const auto plain = run(frame, {.gain = 0.9f, .color_boost = 0.9f, .developer = false});
    const auto doubled = run(frame, {.exposure = 1.0f, .gain = 0.9f, .developer = false});
    for (std::size_t i = 0; i < frame.rgba.size(); ++i) {
        const float in = frame.rgba[i];
        const bool alpha = i % 4 == 3;
        EXPECT_FLOAT_EQ(plain[i], alpha ? in : std::clamp(in, 0.0f, 1.0f)) << i;
        EXPECT_FLOAT_EQ(doubled[i], alpha ? in : std::clamp(2.0f * in, 0.0f, 1.0f)) << i;
    }
}

TEST(SourceBoost, ANeutralDeveloperGivesTheInputBack)
{
    const test::Frame frame = test::random_frame(64, 36, 17);
    for (float gain_color : {0.0f, 0.5f, 1.0f}) {
        test::expect_close(run(frame, {.gain_color = gain_color}), frame.rgba, 1e-4f, frame.width);
    }
}

// A grey pair around the midtone: contrast moves it apart, a negative gain moves it together,
// and the midtone itself stays where it is.
TEST(SourceBoost, GainSteepensOrFlattensAroundTheMidtone)
{
    const test::Frame pair = test::frame_of({{0.2, 0.2, 0.2}, {0.8, 0.8, 0.8}, {0.3, 0.3, 0.3}});
    const auto steeper = run(pair, {.gain = 0.5f});
    EXPECT_LT(steeper[0], 0.2f - 0.02f);
    EXPECT_GT(steeper[4], 0.8f + 0.02f);
    const auto flatter = run(pair, {.gain = -0.5f});
    EXPECT_GT(flatter[0], 0.2f + 0.02f);
    EXPECT_LT(flatter[4], 0.8f - 0.02f);
    const auto shifted = run(pair, {.gain = 0.8f, .base_line_in = 0.2f});
    EXPECT_NEAR(shifted[8], 0.3f, 1e-5f);
    EXPECT_GT(shifted[4], 0.8f);
}

TEST(SourceBoost, ColourBoostScalesChromaAndKeepsLumaAndGreys)
{
    const test::Frame colours = test::frame_of({{0.6, 0.4, 0.3}, {0.2, 0.5, 0.7}, {0.5, 0.5, 0.5}});
    const auto chroma = [](const std::vector<float>& px, std::size_t i) {
        const test::Rgb yuv = test::rgb_to_yuv_n({px[4 * i], px[4 * i + 1], px[4 * i + 2]});
        return std::hypot(yuv[1], yuv[2]);
    };
    const auto more = run(colours, {.color_boost = 0.6f});
    const auto less = run(colours, {.color_boost = -0.6f});
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_GT(chroma(more, i), chroma(colours.rgba, i) * 1.2) << i;
        EXPECT_LT(chroma(less, i), chroma(colours.rgba, i) * 0.8) << i;
        const double luma = test::luma({colours.rgba[4 * i], colours.rgba[4 * i + 1], colours.rgba[4 * i + 2]});
        EXPECT_NEAR(test::luma({more[4 * i], more[4 * i + 1], more[4 * i + 2]}), luma, 1e-4) << i;
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(more[8 + k], 0.5f, 1e-4f);
        EXPECT_NEAR(less[8 + k], 0.5f, 1e-4f);
    }
}

TEST(SourceBoost, ExposureScalesTheDevelopedColour)
{
    const test::Frame frame = test::random_frame(16, 4, 18);
    const Boost developed = {.gain = 0.7f, .base_line_in = 0.1f, .color_boost = 0.3f};
    Boost darker = developed;
    darker.exposure = -1.0f;
    const auto full = run(frame, developed);
    const auto half = run(frame, darker);
    for (std::size_t i = 0; i < full.size(); ++i) {
        if (i % 4 == 3) {
            EXPECT_EQ(half[i], full[i]) << i;
        } else if (full[i] < 1.0f) {
            EXPECT_NEAR(half[i], full[i] / 2.0f, 1e-6f) << i;
        } else {
            EXPECT_GE(half[i], 0.5f) << i;
        }
    }
}

// The inverse sigmoid is undefined beyond [0, 1]: out-of-range colours are clamped before it
// and come out finite and inside [0, 1].
TEST(SourceBoost, OutOfRangeColoursGiveNoNan)
{
    const test::Frame frame = test::frame_of({{1.2, 1.2, 1.2}, {-0.4, 0.5, 1.6}, {3.0, -1.0, 0.5}});
    for (const Boost& b : {Boost{.gain = -1.0f, .base_line_in = 0.5f}, Boost{.gain = -1.0f, .base_line_in = -0.5f},
             Boost{.gain = -0.4f, .color_boost = -1.0f}, Boost{.gain = 1.0f, .color_boost = 1.0f}}) {
        const auto out = run(frame, b);
        for (float v : out) {
            EXPECT_TRUE(std::isfinite(v));
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
        test::expect_close(out, reference(frame, b), 2e-4f, frame.width);
    }
}

} // namespace
} // namespace velgrane
