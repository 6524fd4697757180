// The film and print profile kernels with cubes of known content bound in place of a profile's,
// and the Rec.709 to sRGB normaliser, against the formulas written out on the host.

#include "kernels/film_profile.h"
#include "tests/kernels/glow_support.h"
#include "tests/kernels/support/film_kernel_fixture.h"
#include "tests/kernels/support/profile_kernel_seam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace velgrane {
namespace {

using Luts = std::array<std::shared_ptr<TextureHolder>, 3>;

// In the order under, normal, over. A constant cube returns the same grey wherever it is read, so
// a result shows the blend between cubes and nothing of the lookup position.
Luts constant_luts() { return {test::constant_cube(0.0f), test::constant_cube(0.5f), test::constant_cube(1.0f)}; }

// Opacity and impact are given as fractions and stored as slider values a hundred times larger;
// the iso index is stored as it is.
State profile_state(float iso, float opacity, bool compression, float impact, bool paper)
{
    State state = test::test_state();
    state.film.iso_index = iso;
    state.film.opacity.value = opacity * 100.0f;
    state.film.compression_enabled = compression;
    state.film.compression_impact.value = impact * 100.0f;
    state.film.compensate_paper = paper;
    return state;
}

// The cubes are bound after construction and before the run, in place of any the constructor would
// take from a profile; no update comes in between.
test::Image run_profile(const State& state, const Luts& luts, const test::Image& source)
{
    FilmProfileKernel kernel(test::gpu_queue(), state, nullptr, nullptr, true);
    test::ProfileKernelSeam::set_luts(kernel, luts);
    return test::run_film_kernel(kernel, source);
}

// Every texel of the frame is the same, so one channel of one texel stands for the whole result.
float grey_through(const State& state, const Luts& luts, float grey)
{
    return run_profile(state, luts, test::uniform_image({grey, grey, grey, 0.4f}, 4, 4)).at(1, 2)[1];
}

TEST(FilmProfileKernel, BlendsTheNormalCubeWithTheUnderOrOverCubeByTheIsoIndex)
{
    const Luts luts = constant_luts();
    // At index 0 the normal cube's weight is exp(0) = 1, so neither of the other cubes
    // contributes.
    EXPECT_NEAR(grey_through(profile_state(0.0f, 1.0f, false, 0.0f, false), luts, 0.3f), 0.5f, 1e-6f);
    // The normal cube's weight is exp(-0.5 x 2 x 2) = 0.1353. Below zero the rest goes to the
    // under cube, giving 0.5 x 0.1353 = 0.0677; above zero it goes to the over cube, giving 1 -
    // 0.0677 = 0.9323.
    EXPECT_NEAR(grey_through(profile_state(-1.0f, 1.0f, false, 0.0f, false), luts, 0.3f), 0.0677f, 1e-4f);
    EXPECT_NEAR(grey_through(profile_state(1.0f, 1.0f, false, 0.0f, false), luts, 0.3f), 0.9323f, 1e-4f);
    // The compression polynomial over the lookup: p(0.5) = 0.4290 at full impact.
    EXPECT_NEAR(grey_through(profile_state(0.0f, 1.0f, true, 1.0f, false), luts, 0.8f), 0.4290f, 1e-4f);
}

TEST(FilmProfileKernel, OpacityZeroWithoutCompressionGivesTheInput)
{
    const test::Image source = test::random_image(51);
    // The impact of 0.7 is set on purpose: with compression switched off it must have no effect,
    // and at opacity 0 the index of -0.6 must not show either.
    EXPECT_TRUE(test::images_near(run_profile(profile_state(-0.6f, 0.0f, false, 0.7f, false), constant_luts(), source),
        source, 0.0f));
}

TEST(FilmProfileKernel, FewerThanThreeCubesCopyTheFrame)
{
    const test::Image source = test::random_image(52);
    // Each of these settings would alter the frame if the cubes were complete, so an exact copy
    // can only come from the missing cube.
    const State state = profile_state(0.5f, 1.0f, true, 1.0f, true);
    for (std::size_t missing = 0; missing < 3; ++missing) {
        Luts luts = constant_luts();
        luts[missing] = nullptr;
        EXPECT_TRUE(test::images_near(run_profile(state, luts, source), source, 0.0f)) << "cube " << missing << " missing";
    }
    // No profile named in the state: no cube at all.
    FilmProfileKernel kernel(test::gpu_queue(), state, nullptr, nullptr, true);
    EXPECT_TRUE(test::images_near(test::run_film_kernel_in_place(kernel, source), source, 0.0f));
}

// Mirrors a lookup position into [0, 1]: -0.3 becomes 0.3 and 1.3 becomes 0.7.
double fold(double v)
{
    v = std::fmod(std::abs(v), 2.0);
    return v > 1.0 ? 2.0 - v : v;
}

TEST(FilmProfileKernel, FollowsTheLookupPaperAndCompressionFormulas)
{
    // The normal cube is the identity, so the lookup position shows; under and over are greys.
    const auto identity = test::make_cube(17, [](float r, float g, float b) { return std::array<float, 3>{r, g, b}; });
    const Luts luts = {test::constant_cube(0.15f), identity, test::constant_cube(0.85f)};
    test::Image source = test::random_image(53);
    for (std::uint64_t x = 0; x < source.width; ++x) {
        // Runs from -0.3 to 1.3, so the row tests the mirrored lookup at both ends.
        const float v = -0.3f + 1.6f * float(x) / float(source.width - 1);
        source.set(x, 0, {v, 1.0f - v, 0.5f, 0.2f});
    }
    struct Case {
        float iso, opacity;
        bool compression;
        float impact;
        bool paper;
    };
    for (const Case& c : {Case{-0.7f, 0.8f, true, 0.6f, false}, Case{0.4f, 1.0f, true, 1.0f, true},
             Case{1.3f, 0.65f, false, 0.9f, true}, Case{0.0f, 0.9f, true, 0.35f, true}, Case{-1.8f, 1.0f, false, 0.0f, false},
             // Little of the paper's lookup: the ends of the ramp stay outside [0, 1] until clamped.
             Case{0.6f, 0.3f, false, 0.0f, true}}) {
        SCOPED_TRACE(::testing::Message() << "iso " << c.iso << " opacity " << c.opacity << " compression "
                                          << c.compression << " impact " << c.impact << " paper " << c.paper);
        // Weight of the normal cube, a bell curve over twice the index: 1 at index 0, 0.726 at
        // 0.4.
        const double m = std::exp(-0.5 * (2.0 * c.iso) * (2.0 * c.iso));
        // At index 0 the choice of side does not matter, because its weight 1 - m is 0.
        const double side = c.iso <= 0.0f ? 0.15 : 0.85;
        const auto expected = test::host_reference(source, [&](const test::Rgba& in, auto, auto) {
            test::Rgba out = in;
            for (int ch = 0; ch < 3; ++ch) {
                const double v = in[ch];
                // Compression acts twice, here on the lookup position and again on the final
                // colour. At full impact this first step lifts black to 0.1 and leaves 1 where it
                // is.
                const double x = c.compression ? v + (0.9 * v + 0.1 - v) * c.impact : v;
                // Folding follows the compression, so it is the compressed position that gets
                // mirrored.
                double r = fold(x) + (side - fold(x)) * (1.0 - m);
                if (c.paper) {
                    r = 1.004 * r * r * r - 1.52 * r * r + 1.506 * r - 0.0004737;
                }
                // Opacity mixes with the untouched input v, not with the compressed position x.
                double color = v + (r - v) * c.opacity;
                if (c.paper) {
                    // Only the paper path clamps. In the last case v = -0.3 looks up 0.582, the
                    // paper curve makes that 0.559, and opacity 0.3 leaves -0.042, which becomes
                    // 0. Without paper, values outside the range are kept.
                    color = std::clamp(color, 0.0, 1.0);
                }
                if (c.compression) {
                    // Comes after the clamp, so with paper on the polynomial sees only values in
                    // [0, 1].
                    const double p = -0.4416 * color * color * color + 0.9426 * color * color + 0.4978 * color - 0.0003523;
                    color += (p - color) * c.impact;
                }
                out[ch] = float(color);
            }
            return out;
        });
        EXPECT_TRUE(test::images_near(run_profile(profile_state(c.iso, c.opacity, c.compression, c.impact, c.paper), luts,
                                          source),
            expected, 2e-5f));
    }
}

TEST(FilmPrintProfileKernel, NeverCompresses)
{
    State state = test::test_state();
    state.print_options.print_media.compression_enabled = true;
    state.print_options.print_media.compression_impact.value = 100.0f;
    FilmPrintProfileKernel kernel(test::gpu_queue(), state, nullptr, nullptr, true);
    test::ProfileKernelSeam::set_luts(kernel, constant_luts());
    kernel.update(state);
    // Bound again so that the run uses these cubes whatever the update has done to the ones set
    // before.
    test::ProfileKernelSeam::set_luts(kernel, constant_luts());
    const test::Image result = test::run_film_kernel(kernel, test::uniform_image({0.8f, 0.8f, 0.8f, 1.0f}, 4, 4));
    // 0.5 is the plain lookup. Had the full impact set above been applied, the polynomial would
    // have brought it to 0.4290.
    EXPECT_NEAR(result.at(0, 0)[0], 0.5f, 1e-6f);
}

// Negative values fall into the linear branch in all four curves, so the powers never receive a
// negative base.
double rec709_decode(double x) { return x < 0.081 ? x / 4.5 : std::pow((x + 0.099) / 1.099, 1.0 / 0.45); }
double rec709_encode(double x) { return x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099; }
double srgb_decode(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double srgb_encode(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }

test::Image run_normalize(bool direction, const test::Image& source)
{
    FilmNormalizeKernel kernel(test::gpu_queue(), nullptr, nullptr, direction, true);
    return test::run_film_kernel(kernel, source);
}

TEST(FilmNormalizeKernel, ChangesTheRec709CurveForTheSrgbCurveAndBack)
{
    const test::Image grey = run_normalize(false, test::uniform_image({0.5f, 0.0f, 1.0f, 0.3f}, 4, 4));
    EXPECT_NEAR(grey.at(2, 1)[0], 0.5465f, 1e-4f);
    EXPECT_NEAR(grey.at(2, 1)[1], 0.0f, 1e-7f);
    EXPECT_NEAR(grey.at(2, 1)[2], 1.0f, 1e-6f);
    EXPECT_EQ(grey.at(2, 1)[3], 0.3f);

    const test::Image source = test::random_image(54);
    // Applies g first and then f: decode from one curve to linear light, then encode with the
    // other.
    const auto each = [&](double (*f)(double), double (*g)(double)) {
        return test::host_reference(source, [&](const test::Rgba& in, auto, auto) {
            return test::Rgba{float(f(g(in[0]))), float(f(g(in[1]))), float(f(g(in[2]))), in[3]};
        });
    };
    const test::Image forward = run_normalize(false, source);
    EXPECT_TRUE(test::images_near(forward, each(srgb_encode, rec709_decode), 1e-5f));
    EXPECT_TRUE(test::images_near(run_normalize(true, source), each(rec709_encode, srgb_decode), 1e-5f));
    // Back is the inverse, up to where the curve's two branches meet: 4.5 x 0.018 and
    // 1.099 x 0.018^0.45 - 0.099 differ by 2.5e-4 near 0.081.
    EXPECT_TRUE(test::images_near(run_normalize(true, forward), source, 3e-4f)) << "back is the inverse";
}

// Sixteen texels of a row run together: a width of 4 x 16 + 3 leaves a short run at each row's
// end, whose texels must be computed and written like the others.
TEST(FilmNormalizeKernel, CoversEveryTexelOfRowsWhoseWidthIsNotAMultipleOfSixteen)
{
    const test::Image source = test::random_image(55, 67, 36);
    // The reference is worked out texel by texel with no notion of runs, so a short run left
    // unwritten or wrongly computed shows as a mismatch.
    for (const bool direction : {false, true}) {
        SCOPED_TRACE(direction ? "to Rec.709" : "to sRGB");
        const test::Image expected = test::host_reference(source, [&](const test::Rgba& in, auto, auto) {
            test::Rgba out = in;
            for (int c = 0; c < 3; ++c) {
                out[c] = float(direction ? rec709_encode(srgb_decode(in[c])) : srgb_encode(rec709_decode(in[c])));
            }
            return out;
        });
        EXPECT_TRUE(test::images_near(run_normalize(direction, source), expected, 1e-5f));
    }
}

// A run's texels from a source of another width are its bilinear samples, short runs included.
TEST(FilmNormalizeKernel, SamplesASourceOfAnotherSize)
{
    const test::Image source = test::random_image(56, 29, 36);
    const std::uint64_t width = 67;
    const std::uint64_t height = 36;
    test::Image expected{width, height, {}};
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t x = 0; x < width; ++x) {
            // Sampling comes before the curve: the encoded source values are interpolated and the
            // result is converted. The curves are not linear, so converting first would give other
            // colours.
            const test::Rgba in = test::sampled(source, width, height, x, y);
            expected.rgba.insert(expected.rgba.end(), {float(srgb_encode(rec709_decode(in[0]))),
                float(srgb_encode(rec709_decode(in[1]))), float(srgb_encode(rec709_decode(in[2]))), in[3]});
        }
    }
    FilmNormalizeKernel kernel(test::gpu_queue(), nullptr, nullptr, false, true);
    EXPECT_TRUE(test::images_near(test::run_film_kernel(kernel, source, width, height), expected, 1e-5f));
}

// Colours far outside [0, 1] follow the curves' formulas, up to the largest floats (whose
// Rec.709 encode overflows), and infinities and NaN give themselves.
TEST(FilmNormalizeKernel, LargeAndNonFiniteValuesFollowTheCurves)
{
    const float infinity = std::numeric_limits<float>::infinity();
    // For 1e30 the linear light between the two curves is far beyond the largest float (about 1e72
    // on the way to Rec.709), yet the final value fits one. The host works in double, so it still
    // expects a finite result there.
    const std::vector<float> values{-2.0f, 1.5f, 4.0f, 1e10f, 1e30f, 3e38f, infinity, -infinity,
        std::numeric_limits<float>::quiet_NaN()};
    test::Image source{values.size(), 1, {}};
    for (const float v : values) {
        source.rgba.insert(source.rgba.end(), {v, v, v, 1.0f});
    }
    for (const bool direction : {false, true}) {
        SCOPED_TRACE(direction ? "to Rec.709" : "to sRGB");
        const test::Image out = run_normalize(direction, source);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double v = values[i];
            const float got = out.at(i, 0)[1];
            // NaN is unequal to everything, itself included, so it needs its own check before the
            // comparisons below.
            if (std::isnan(v)) {
                EXPECT_TRUE(std::isnan(got));
                continue;
            }
            const auto expected =
                std::isinf(v) ? float(v) : float(direction ? rec709_encode(srgb_decode(v)) : srgb_encode(rec709_decode(v)));
            // An infinite expectation needs an exact comparison, since the difference of two
            // infinities is NaN and no tolerance would accept it.
            if (std::isinf(expected)) {
                EXPECT_EQ(got, expected) << "at " << v;
            } else {
                // The tolerance scales with the expected value, because a fixed one would mean
                // nothing across results from about 1 up to 1e30 and beyond.
                EXPECT_NEAR(got, expected, 1e-4 * std::abs(expected)) << "at " << v;
            }
        }
    }
}

} // namespace
} // namespace velgrane
