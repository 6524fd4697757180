// The source boost made from the state, against a host version of its curves, with the cases
// of each slider: identity settings, the direction of every effect, alpha and out-of-range
// input.

#include "kernels/source_boost.h"
#include "tests/kernels/host_color.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velgrane {
namespace {

// Slider values as the state holds them: contrast and colour boost in [-100, 100], midtone in
// [-50, 50], colour contrast in [0, 100]; exposure in stops.
struct Boost {
    // Applied last as a factor of 2^exposure, so 1 doubles the colour and -1 halves it.
    float exposure = 0.0f;
    float contrast = 0.0f;
    float midtone = 0.0f;
    // At 100 the contrast curve's change of colour is kept in full; at 0 only its change of luma
    // remains.
    float color_contrast = 100.0f;
    float color_boost = 0.0f;
    // When false, only the exposure and the final clamp act, whatever the other sliders hold.
    bool developer = true;
};

// Equals tanh(x * sg / 2) / tanh(sg / 2): 0 stays at 0, and 1 and -1 stay put for any non-zero sg,
// while values between them move outwards when sg is positive. At sg = 2.5, 0.3 becomes about
// 0.422. An sg of 0 would divide by zero, so callers skip the curve near it.
double sigmoid(double x, double sg)
{
    return (1.0 / (2.0 / (1.0 + std::exp(-sg)) - 1.0)) * (2.0 / (1.0 + std::exp(-x * sg)) - 1.0);
}

// Solves sigmoid for its x: with t = x * tanh(sg / 2) it returns ln((1 + t) / (1 - t)) / sg, which
// needs t strictly between -1 and 1. Callers pass a positive sg by negating their negative
// setting. At sg = 2.5, 0.3 becomes about 0.208.
double inverse_sigmoid(double x, double sg)
{
    return -std::log(1.0 / ((x * (2.0 / (1.0 + std::exp(-sg)) - 1.0)) / 2.0 + 0.5) - 1.0) / sg;
}

// The order matters, since each step works on the last one's result: contrast per channel, colour
// contrast, chroma boost, then exposure.
test::Rgb host_boost(test::Rgb rgb, const Boost& b)
{
    if (b.developer) {
        const double sg = b.contrast / 100.0 * 5.0;
        // A positive midtone lowers the pivot: 20 puts it at 0.3, and the ends 50 and -50 put it
        // at 0 and 1.
        const double base = 0.5 - b.midtone / 100.0;
        const test::Rgb unprocessed = rgb;
        for (double& c : rgb) {
            if (std::abs(sg) >= 0.0001) {
                // The curve works on the distance from the pivot. The inverse branch clamps first
                // to keep its logarithm defined; the forward branch accepts any value.
                c = sg >= 0.0 ? sigmoid(c - base, sg) + base
                              : inverse_sigmoid(std::clamp(c, 0.0, 1.0) - base, -sg) + base;
            }
            // The curve fixes distances of 1 from the pivot, not the ends of the range, so it can
            // overshoot: with contrast 100 and midtone 30, an input of 1 reaches about 1.18.
            c = std::clamp(c, 0.0, 1.0);
        }
        // The colour before the curve, moved to the luma after it. Mixing towards it removes the
        // colour shift that comes from bending each channel separately.
        const test::Rgb luma_only = test::set_lum(unprocessed, test::luma(rgb));
        for (int k = 0; k < 3; ++k) {
            rgb[k] = luma_only[k] + (rgb[k] - luma_only[k]) * b.color_contrast / 100.0;
        }
        test::Rgb yuv = test::rgb_to_yuv_n(rgb);
        // With the slider at 0 this is 0.00001, below the threshold in the loop, so the chroma is
        // left alone.
        const double cb = b.color_boost / 100.0 * 5.0 + 0.00001;
        for (int k = 1; k < 3; ++k) {
            if (std::abs(cb) >= 0.0001) {
                // The boost doubles the chroma going in and halves it coming out, so 0.5 stays at
                // 0.5: at slider 60, 0.1 grows to about 0.161. The reduction takes the chroma
                // unscaled, and at -60 0.1 shrinks to about 0.061.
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

test::Image run(const test::Image& in, const Boost& b)
{
    State state = test::test_state();
    state.input.camera.exposure.compensation = b.exposure;
    state.input.developer.enabled = b.developer;
    state.input.developer.contrast.value = b.contrast;
    state.input.developer.midtone_point.value = b.midtone;
    state.input.developer.color_contrast.value = b.color_contrast;
    state.input.developer.color_boost.value = b.color_boost;
    // The kernel is built from the default state and gets the sliders through set_state, so these
    // tests also cover a change of settings after construction.
    const auto kernel = test::make_film_kernel<SourceBoost>(test::test_state());
    kernel->set_state(state);
    return test::run_film_kernel(*kernel, in);
}

test::Image reference(const test::Image& in, const Boost& b)
{
    return test::map_rgb(in, [&](const test::Rgb& c) { return host_boost(c, b); });
}

TEST(SourceBoost, EachSettingMatchesTheCurvesOnAFrame)
{
    const test::Image frame = test::random_image(15);
    // Fields left out keep the defaults of Boost. The signs of contrast and colour boost choose
    // between the forward and the inverse curve, so both signs appear.
    const Boost cases[] = {
        {.developer = false},
        {.exposure = 1.0f, .developer = false},
        {.exposure = -1.5f},
        {.contrast = 60.0f},
        {.contrast = -60.0f},
        {.contrast = 100.0f, .midtone = 30.0f, .color_contrast = 0.0f},
        {.contrast = -100.0f, .midtone = -50.0f, .color_contrast = 40.0f},
        {.contrast = 30.0f, .color_boost = 70.0f},
        {.contrast = -30.0f, .midtone = 20.0f, .color_boost = -80.0f},
        {.exposure = 0.5f, .contrast = 80.0f, .midtone = -20.0f, .color_contrast = 50.0f, .color_boost = 40.0f},
    };
    for (const Boost& b : cases) {
        const test::Image out = run(frame, b);
        EXPECT_TRUE(test::images_near(out, reference(frame, b), 2e-4f));
        EXPECT_TRUE(test::alpha_of(out, frame));
    }
}

TEST(SourceBoost, WithoutTheDeveloperOnlyTheExposureActsAndTheResultIsClamped)
{
    const test::Image frame = test::with_out_of_range_row(test::random_image(16));
    test::Image clamped = frame;
    test::Image doubled = frame;
    for (std::size_t i = 0; i < frame.rgba.size(); ++i) {
        // Alpha is left as it was, because the exposure and the clamp must not touch it.
        if (i % 4 != 3) {
            clamped.rgba[i] = std::clamp(frame.rgba[i], 0.0f, 1.0f);
            doubled.rgba[i] = std::clamp(2.0f * frame.rgba[i], 0.0f, 1.0f);
        }
    }
    // A tolerance of 0 is possible because the factors are 1 and 2, which scale a float without
    // rounding.
    EXPECT_TRUE(test::images_near(run(frame, {.contrast = 90.0f, .color_boost = 90.0f, .developer = false}), clamped, 0.0f));
    EXPECT_TRUE(test::images_near(run(frame, {.exposure = 1.0f, .contrast = 90.0f, .developer = false}), doubled, 0.0f));
}

TEST(SourceBoost, ANeutralDeveloperGivesTheInputBack)
{
    const test::Image frame = test::random_image(17);
    // With no contrast the luma-only colour equals the input, so the mix between the two cannot
    // matter. The tolerance covers the trip through YUV and back.
    for (float color_contrast : {0.0f, 50.0f, 100.0f}) {
        EXPECT_TRUE(test::images_near(run(frame, {.color_contrast = color_contrast}), frame, 1e-4f));
    }
}

// A grey pair around the midtone: contrast moves it apart, a negative contrast moves it
// together, and the midtone itself stays where it is.
TEST(SourceBoost, ContrastSteepensOrFlattensAroundTheMidtone)
{
    const test::Image pair = test::frame_of({{0.2, 0.2, 0.2}, {0.8, 0.8, 0.8}, {0.3, 0.3, 0.3}});
    const test::Image steeper = run(pair, {.contrast = 50.0f});
    EXPECT_LT(steeper.rgba[0], 0.2f - 0.02f);
    EXPECT_GT(steeper.rgba[4], 0.8f + 0.02f);
    const test::Image flatter = run(pair, {.contrast = -50.0f});
    EXPECT_GT(flatter.rgba[0], 0.2f + 0.02f);
    EXPECT_LT(flatter.rgba[4], 0.8f - 0.02f);
    // Midtone 20 puts the pivot at 0.3, the third grey, whose distance of 0 the curve leaves at 0.
    const test::Image shifted = run(pair, {.contrast = 80.0f, .midtone = 20.0f});
    EXPECT_NEAR(shifted.rgba[8], 0.3f, 1e-5f);
    EXPECT_GT(shifted.rgba[4], 0.8f);
}

TEST(SourceBoost, ColourBoostScalesChromaAndKeepsLumaAndGreys)
{
    const test::Image colours = test::frame_of({{0.6, 0.4, 0.3}, {0.2, 0.5, 0.7}, {0.5, 0.5, 0.5}});
    const auto chroma = [](const test::Image& image, std::size_t i) {
        const test::Rgb yuv = test::rgb_to_yuv_n(test::rgb_at(image, i));
        return std::hypot(yuv[1], yuv[2]);
    };
    const test::Image more = run(colours, {.color_boost = 60.0f});
    const test::Image less = run(colours, {.color_boost = -60.0f});
    // Only the two colours are compared by ratio; the grey has no chroma to scale and is checked
    // on its own below.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_GT(chroma(more, i), chroma(colours, i) * 1.2) << i;
        EXPECT_LT(chroma(less, i), chroma(colours, i) * 0.8) << i;
        EXPECT_NEAR(test::luma(test::rgb_at(more, i)), test::luma(test::rgb_at(colours, i)), 1e-4) << i;
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(more.rgba[8 + k], 0.5f, 1e-4f);
        EXPECT_NEAR(less.rgba[8 + k], 0.5f, 1e-4f);
    }
}

TEST(SourceBoost, ExposureScalesTheDevelopedColour)
{
    const test::Image frame = test::random_image(18, 16, 4);
    const Boost developed = {.contrast = 70.0f, .midtone = 10.0f, .color_boost = 30.0f};
    Boost darker = developed;
    darker.exposure = -1.0f;
    const test::Image full = run(frame, developed);
    const test::Image half = run(frame, darker);
    for (std::size_t i = 0; i < full.rgba.size(); ++i) {
        if (i % 4 == 3) {
            EXPECT_EQ(half.rgba[i], full.rgba[i]) << i;
        } else if (full.rgba[i] < 1.0f) {
            // Below 1 the final clamp did not cut the full result, so one stop less is exactly
            // half.
            EXPECT_NEAR(half.rgba[i], full.rgba[i] / 2.0f, 1e-6f) << i;
        } else {
            // A full result of 1 may hide an overshoot: 1.2 before the clamp gives 1 here but 0.6
            // when halved, so only a lower bound holds.
            EXPECT_GE(half.rgba[i], 0.5f) << i;
        }
    }
}

// The inverse sigmoid is undefined beyond [0, 1]: out-of-range colours are clamped before it
// and come out finite and inside [0, 1].
TEST(SourceBoost, OutOfRangeColoursGiveNoNan)
{
    const test::Image frame = test::frame_of({{1.2, 1.2, 1.2}, {-0.4, 0.5, 1.6}, {3.0, -1.0, 0.5}});
    // Midtones 50 and -50 put the pivot at 0 and 1, the longest distances the inverse can get.
    // Without the clamp, 3.0 at pivot 0 would take the logarithm of a negative number.
    for (const Boost& b : {Boost{.contrast = -100.0f, .midtone = 50.0f}, Boost{.contrast = -100.0f, .midtone = -50.0f},
             Boost{.contrast = -40.0f, .color_boost = -100.0f}, Boost{.contrast = 100.0f, .color_boost = 100.0f}}) {
        const test::Image out = run(frame, b);
        EXPECT_TRUE(test::all_finite(out));
        for (float v : out.rgba) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
        EXPECT_TRUE(test::images_near(out, reference(frame, b), 2e-4f));
    }
}

// A single launch that reads only its own pixel: in place it gives what it gives into a
// destination of its own.
TEST(SourceBoost, InPlaceMatchesASeparateDestination)
{
    const test::Image frame = test::random_image(19);
    State state = test::test_state();
    state.input.developer.enabled = true;
    state.input.developer.contrast.value = 40.0f;
    const auto kernel = test::make_film_kernel<SourceBoost>(state);
    // One kernel object serves both runs, and the tolerance of 0 allows no difference at all.
    EXPECT_TRUE(test::images_near(test::run_film_kernel_in_place(*kernel, frame), test::run_film_kernel(*kernel, frame), 0.0f));
}

} // namespace
} // namespace velgrane
