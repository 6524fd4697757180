// The colour head against a host version of its formula: filter densities, lightness kept,
// split toning through the white balance, the overscan mask and the final blend.

#include "gpu/texture_holder.h"
#include "kernels/color_head.h"
#include "tests/kernels/host_color.h"
#include "tests/kernels/support/film_kernel_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace velgrane {
namespace {

using test::Image;
using test::Rgba;
using V3 = std::array<double, 3>;

// Inputs at or below the threshold, negatives included, take the linear branch, so pow never sees
// a negative base and a channel pushed below 0 by the filters gives a finite value instead of NaN.
double srgb_decode(double v) { return v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92; }
double srgb_encode(double v) { return v > 0.0031308 ? 1.055 * std::pow(v, 1.0 / 2.4) - 0.055 : 12.92 * v; }

// Goes from encoded sRGB to linear light, to XYZ in percent, to Lab. Each matrix row sums to about
// its white divisor (41.24 + 35.76 + 18.05 = 95.05), so a grey gets equal fx, fy and fz and a
// chroma near 0, and white gets lightness 100.
V3 lab_of(const V3& c)
{
    const double r = srgb_decode(c[0]), g = srgb_decode(c[1]), b = srgb_decode(c[2]);
    // The linear piece near zero meets the cube root at the threshold; at t = 0 it gives 16/116,
    // which makes the lightness 116 * 16/116 - 16 = 0.
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    const double fx = f((41.24 * r + 35.76 * g + 18.05 * b) / 95.047);
    const double fy = f((21.26 * r + 71.52 * g + 7.22 * b) / 100.0);
    const double fz = f((1.93 * r + 11.92 * g + 95.05 * b) / 108.883);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// The inverse of lab_of, with XYZ on a 0 to 1 scale instead of percent. The result is clamped to
// [0, 1], so a Lab colour outside the sRGB range comes back with a different lightness or chroma.
V3 rgb_of(const V3& lab)
{
    const double fy = (lab[0] + 16.0) / 116.0;
    const double fx = lab[1] / 500.0 + fy;
    const double fz = fy - lab[2] / 200.0;
    // The cube of f is the t that lab_of started from, so comparing it with the same threshold
    // picks the matching branch.
    auto inv = [](double f) { return f * f * f > 0.008856 ? f * f * f : (f - 16.0 / 116.0) / 7.787; };
    const double x = inv(fx) * 0.95047, y = inv(fy), z = inv(fz) * 1.08883;
    auto enc = [](double v) { return std::clamp(srgb_encode(v), 0.0, 1.0); };
    return {enc(3.2406 * x - 1.5372 * y - 0.4986 * z), enc(-0.9689 * x + 1.8758 * y + 0.0415 * z),
        enc(0.0557 * x - 0.2040 * y + 1.0570 * z)};
}

// Moves the white point with t and scales the colour in a cone-like space by reference white over
// new white. At t = 0 the white gives L = 0.949237, the reference itself, so the colour is nearly
// unchanged. Positive t lowers blue and warms: t = 0.6 gives x = 0.28271 and S of about 1.41,
// scaling s by 1.08728 / 1.41, about 0.77. Negative t cools, with twice the step in x.
V3 white_balance(const V3& c, double t)
{
    const double x = t < 0.0 ? 0.31271 - t * 0.1 : 0.31271 - t * 0.05;
    const double y = 2.87 * x - 3.0 * x * x - 0.27509507;
    const double X = x / y, Y = 1.0, Z = (1.0 - x - y) / y;
    const double L = 0.7328 * X + 0.4296 * Y - 0.1624 * Z;
    const double M = -0.7036 * X + 1.6975 * Y + 0.0061 * Z;
    const double S = 0.0030 * X + 0.0136 * Y + 0.9834 * Z;
    const double l = (0.390405 * c[0] + 0.549941 * c[1] + 0.00892632 * c[2]) * 0.949237 / L;
    const double m = (0.0708416 * c[0] + 0.963172 * c[1] + 0.00135775 * c[2]) * 1.03542 / M;
    const double s = (0.0231082 * c[0] + 0.128021 * c[1] + 0.936245 * c[2]) * 1.08728 / S;
    return {std::clamp(2.85847 * l - 1.62879 * m - 0.0248910 * s, 0.0, 1.0),
        std::clamp(-0.210182 * l + 1.15820 * m + 0.000324281 * s, 0.0, 1.0),
        std::clamp(-0.0418120 * l - 0.118169 * m + 1.06867 * s, 0.0, 1.0)};
}

// t is not clamped here, so a caller passing a value outside [0, 1] extrapolates.
V3 mix(const V3& a, const V3& b, double t)
{
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

V3 clamp01(V3 c)
{
    for (double& v : c) {
        v = std::clamp(v, 0.0, 1.0);
    }
    return c;
}

// The normal blend of two opaque colours: the overlay with alpha `opacity` over the base,
// clamped, then mixed with the base by `opacity`.
V3 normal_blend(const V3& base, const V3& overlay, double opacity)
{
    // Opacity acts twice, so the move is its square while nothing clips: base 0.4, overlay 0.8 and
    // opacity 0.5 give 0.6 inside and 0.5 at the end, a quarter of the way.
    return mix(base, clamp01(mix(base, overlay, opacity)), std::clamp(opacity, 0.0, 1.0));
}

// The colour blend of two opaque colours: the overlay carrying the base's luma, mixed with the
// base by `opacity` twice over.
V3 color_blend(const V3& base, const V3& overlay, double opacity)
{
    // Unlike normal_blend, the inner mix is left unclamped.
    return mix(base, mix(base, test::set_lum(overlay, test::luma(base)), opacity), std::clamp(opacity, 0.0, 1.0));
}

// Values are in the formula's units, which state_of converts to option values. Designated
// initialisers must follow this declaration order, so moving a field breaks the cases below. The
// defaults are the neutral setting.
struct Settings {
    double yellow = 0.0, magenta = 0.0, cyan = 0.0;
    double preserve_exposure = 1.0;
    double shadows = 0.0, midtones = 0.0, highlights = 0.0;
    double opacity = 1.0;
    bool preserve_density = false;
};

// The colour head, blending in the colour mode when the density is kept.
V3 host_color_head(const V3& rgb, const Settings& s, double mask = 1.0)
{
    const auto blend = s.preserve_density ? color_blend : normal_blend;
    // Each filter's density per channel is one minus its colour, so it is largest in the
    // complementary channel: cyan is about 0.886 in red, 0.204 in green and 0.082 in blue.
    const V3 cyan{1.0 - 29.0 / 255.0, 1.0 - 203.0 / 255.0, 1.0 - 234.0 / 255.0};
    const V3 magenta{1.0 - 227.0 / 255.0, 1.0 - 24.0 / 255.0, 1.0 - 227.0 / 255.0};
    const V3 yellow{1.0 - 249.0 / 255.0, 1.0 - 227.0 / 255.0, 1.0 - 28.0 / 255.0};
    V3 result;
    for (std::size_t i = 0; i < 3; ++i) {
        // The filters lower the density 1 - rgb, so a positive setting brightens. Red 0.5 with
        // cyan 0.8 becomes 0.5 + 0.886 * 0.8 / 3, about 0.736. The value may leave [0, 1] here;
        // the clamp in rgb_of brings it back.
        result[i] = 1.0 - ((1.0 - rgb[i]) - (cyan[i] * s.cyan + magenta[i] * s.magenta + yellow[i] * s.yellow) / 3.0);
    }
    // Lightness is taken from the untouched input, so both calls of keep below pull towards the
    // same target. With preserve_exposure at 0 keep still makes the trip through Lab and its
    // clamp.
    const double input_l = lab_of(rgb)[0];
    auto keep = [&](const V3& c) {
        V3 lab = lab_of(c);
        lab[0] += (input_l - lab[0]) * s.preserve_exposure;
        return rgb_of(lab);
    };
    result = keep(result);
    // In the normal mode full opacity just passes the filtered colour on. In the colour mode this
    // step restores the input's luma before the toning weights are computed from it.
    result = blend(rgb, result, 1.0);
    const double luma = 0.2125 * result[0] + 0.7154 * result[1] + 0.0721 * result[2];
    // A bell curve of luma, 1 at its centre mu. At luma 0.5 the midtones weigh 1, the shadows
    // about 0.19 and the highlights about 0.04, so the ranges overlap and do not sum to 1.
    auto split = [](double l, double mu, double w) { return std::exp(-0.5 * std::pow((l - mu) / w, 2.0)); };
    // Every white balance starts from the filtered colour, not from the toning so far, so the
    // shifts do not compound. The order matters all the same: a later mix pulls the colour away
    // from the earlier ones, and a range set to 0 pulls it back towards the untoned colour.
    V3 toning = clamp01(mix(result, white_balance(result, s.midtones), split(luma, 0.5, 0.2)));
    toning = clamp01(mix(toning, white_balance(result, s.shadows), split(luma, -0.05, 0.3)));
    toning = clamp01(mix(toning, white_balance(result, s.highlights), split(luma, 1.0, 0.2)));
    // Toning moves the lightness again, so it is corrected a second time, before the mask and the
    // opacity bring the input back in.
    toning = keep(toning);
    toning = mix(rgb, toning, mask);
    return blend(rgb, toning, s.opacity);
}

// Converts formula units to option values: a filter of 1.0 is 50, so yellow 0.6 becomes 30, and a
// tone shift of 0.8, or 0.65 for the midtones, is 100, so shadows 0.6 becomes 75. The host formula
// has no switch for toning, so with `toning` false the tone shifts must be 0 for both to agree.
State state_of(const Settings& s, bool toning)
{
    State state = test::test_state();
    auto& head = state.print_options.color_head;
    head.yellow.value = static_cast<float>(s.yellow * 50.0);
    head.magenta.value = static_cast<float>(s.magenta * 50.0);
    head.cyan.value = static_cast<float>(s.cyan * 50.0);
    head.preserve_exposure.value = static_cast<float>(s.preserve_exposure * 100.0);
    head.blending.opacity.value = static_cast<float>(s.opacity * 100.0);
    head.preserve_density = s.preserve_density;
    auto& t = state.print_options.toning;
    t.enabled = toning;
    t.shadows.value = static_cast<float>(s.shadows / 0.8 * 100.0);
    t.midtones.value = static_cast<float>(s.midtones / 0.65 * 100.0);
    t.highlights.value = static_cast<float>(s.highlights / 0.8 * 100.0);
    return state;
}

// Runs the host formula with the mask at its default of 1 and passes alpha through.
Image expected_of(const Image& source, const Settings& s)
{
    return test::host_reference(source, [&](const Rgba& c, auto, auto) {
        const V3 out = host_color_head({c[0], c[1], c[2]}, s);
        return Rgba{float(out[0]), float(out[1]), float(out[2]), c[3]};
    });
}

// Toning is switched on in every case, so those without tone shifts also check that zero shifts
// leave the filtered colour alone.
TEST(ColorHead, MatchesTheFormulaOverItsSettings)
{
    struct Case {
        std::string name;
        Settings settings;
    };
    const std::vector<Case> cases = {
        {"neutral", {}},
        {"yellow", {.yellow = 0.6}},
        {"magenta, lightness free", {.magenta = -0.5, .preserve_exposure = 0.0}},
        {"cyan, half lightness", {.cyan = 0.8, .preserve_exposure = 0.5}},
        {"all filters, half opacity", {.yellow = -0.3, .magenta = 0.4, .cyan = 0.2, .opacity = 0.5}},
        {"split toning", {.shadows = 0.6, .midtones = -0.5, .highlights = 0.4}},
        {"toning and filters", {.yellow = 0.3, .cyan = -0.4, .preserve_exposure = 0.3, .shadows = -0.7, .midtones = 0.3, .highlights = -0.5, .opacity = 0.8}},
        {"density kept", {.yellow = 0.6, .magenta = -0.4, .preserve_exposure = 0.0, .shadows = 0.5, .preserve_density = true}},
        {"density kept, toning, half opacity", {.cyan = 0.7, .midtones = -0.6, .highlights = 0.5, .opacity = 0.5, .preserve_density = true}},
    };
    // A work item takes a run of 16 texels of a row: 61 texels end in a short run.
    for (const Image& source : {test::random_image(51), test::random_image(51, 61, 7)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + " at width " + std::to_string(source.width));
            auto kernel = test::make_film_kernel<ColorHeadKernel>(state_of(c.settings, true));
            EXPECT_TRUE(
                test::images_near(test::run_film_kernel(*kernel, source), expected_of(source, c.settings), 2e-3f));
        }
    }
}

// Even neutral settings send the formula through Lab and back, so the match is held to a small
// tolerance, not to exact equality. The run in place checks the same result when source and target
// are one image.
TEST(ColorHead, NeutralSettingsGiveTheInput)
{
    const Image source = test::random_image(52);
    auto kernel = test::make_film_kernel<ColorHeadKernel>(state_of({}, false));
    EXPECT_TRUE(test::images_near(test::run_film_kernel(*kernel, source), source, 1e-3f));
    EXPECT_TRUE(test::images_near(test::run_film_kernel_in_place(*kernel, source), source, 1e-3f));
}

// Printer-light logic: a filter takes away its own colour, so cyan filtration adds red to the
// print, magenta adds green, yellow adds blue; with the lightness kept only the chroma moves.
TEST(ColorHead, EachFilterShiftsAGreyAsItsDensitySays)
{
    const Image grey = test::uniform_image({0.5f, 0.5f, 0.5f, 1.0f}, 4, 4);
    struct Row {
        std::string name;
        Settings settings;
        int gains; // the channel that gains the most
    };
    // Lightness is left free here; keeping it would darken the brightened grey again and blur the
    // per-channel gains.
    for (const Row& row : std::vector<Row>{{"cyan", {.cyan = 0.8, .preserve_exposure = 0.0}, 0},
             {"magenta", {.magenta = 0.8, .preserve_exposure = 0.0}, 1},
             {"yellow", {.yellow = 0.8, .preserve_exposure = 0.0}, 2}}) {
        SCOPED_TRACE(row.name);
        auto kernel = test::make_film_kernel<ColorHeadKernel>(state_of(row.settings, false));
        const Rgba out = test::run_film_kernel(*kernel, grey).at(1, 1);
        const V3 expected = host_color_head({0.5, 0.5, 0.5}, row.settings);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(out[c], expected[c], 1e-3);
        }
        // For cyan the channels come out near 0.736, 0.554 and 0.522, so the gaining channel leads
        // by well over the 0.05 margin.
        for (int c = 0; c < 3; ++c) {
            if (c != row.gains) {
                EXPECT_GT(out[row.gains], out[c] + 0.05f);
            }
        }
    }
}

TEST(ColorHead, PreservedExposureKeepsLightness)
{
    const Image source = test::random_image(53);
    // Opacity stays at 1, since a partial RGB mix of two colours of equal lightness need not have
    // that lightness.
    Settings s{.yellow = 0.7, .magenta = -0.6, .cyan = 0.5, .preserve_exposure = 1.0,
        .shadows = 0.5, .midtones = -0.4, .highlights = 0.6};
    auto kernel = test::make_film_kernel<ColorHeadKernel>(state_of(s, true));
    const Image out = test::run_film_kernel(*kernel, source);
    int compared = 0;
    for (std::uint64_t y = 0; y < source.height; ++y) {
        for (std::uint64_t x = 0; x < source.width; ++x) {
            const Rgba in = source.at(x, y);
            const Rgba o = out.at(x, y);
            // The host result decides which pixels count, so a wrong kernel output cannot exclude
            // itself from the comparison.
            const V3 processed = host_color_head({in[0], in[1], in[2]}, s);
            // Where the clamp to [0, 1] cut the colour, its lightness cannot be kept exactly.
            if (std::any_of(processed.begin(), processed.end(), [](double v) { return v <= 1e-4 || v >= 1.0 - 1e-4; })) {
                continue;
            }
            ++compared;
            ASSERT_NEAR(lab_of({o[0], o[1], o[2]})[0], lab_of({in[0], in[1], in[2]})[0], 0.05) << x << "," << y;
            ASSERT_FLOAT_EQ(o[3], in[3]);
        }
    }
    // Guards against a pass in which nearly every pixel was skipped as clipped.
    EXPECT_GT(compared, 500);
}

// The mask weighs each channel on its own: a black left half keeps the input, and a band
// whose mask is black in red only still processes green and blue.
TEST(ColorHead, BlackMaskAreasKeepTheInput)
{
    // 61 texels a row: the black half ends inside a run of 16 texels, and the last run is short.
    constexpr std::uint64_t width = 61;
    const Image source = test::random_image(54, width);
    const Rgba band{0.0f, 0.5f, 1.0f, 1.0f};
    constexpr std::uint64_t band_rows = 6;
    Image mask = test::uniform_image({1.0f, 1.0f, 1.0f, 1.0f}, width);
    for (std::uint64_t y = 0; y < mask.height; ++y) {
        for (std::uint64_t x = 0; x < mask.width; ++x) {
            if (x < mask.width / 2) {
                mask.set(x, y, {0.0f, 0.0f, 0.0f, 1.0f});
            } else if (y < band_rows) {
                mask.set(x, y, band);
            }
        }
    }
    // Full opacity and the normal blend make the last step pass its overlay through, so the mask
    // can be applied to the finished host result below.
    const Settings s{.yellow = 0.5, .cyan = -0.5, .preserve_exposure = 0.2, .shadows = 0.5};
    auto kernel = test::make_film_kernel<ColorHeadKernel>(state_of(s, true));
    kernel->set_overscan_mask(test::make_image(test::gpu_queue(), mask.width, mask.height, mask.rgba));
    const Image out = test::run_film_kernel(*kernel, source);
    const Image processed = expected_of(source, s);
    for (std::uint64_t y = 0; y < source.height; ++y) {
        for (std::uint64_t x = 0; x < source.width; ++x) {
            Rgba expected = x < source.width / 2 ? source.at(x, y) : processed.at(x, y);
            if (x >= source.width / 2 && y < band_rows) {
                for (int c = 0; c < 3; ++c) {
                    // With this band red keeps the input, green goes half way to the processed
                    // value and blue goes all the way.
                    expected[c] = source.at(x, y)[c] + (processed.at(x, y)[c] - source.at(x, y)[c]) * band[c];
                }
            }
            for (int c = 0; c < 4; ++c) {
                ASSERT_NEAR(out.at(x, y)[c], expected[c], 2e-3f) << x << "," << y << " channel " << c;
            }
        }
    }
}

// With the density kept the blend is in the colour mode: the processed colour carrying the
// input's luma.
TEST(ColorHead, PreservedDensityKeepsTheInputLuma)
{
    const Image source = test::random_image(55);
    // Preserved exposure is 0, so the lightness correction has no part in the result and only the
    // colour blend can hold the luma.
    State state = state_of({.yellow = 0.6, .magenta = -0.4, .preserve_exposure = 0.0}, false);
    state.print_options.color_head.preserve_density = true;
    auto kernel = test::make_film_kernel<ColorHeadKernel>(state);
    const Image out = test::run_film_kernel(*kernel, source);
    for (std::uint64_t y = 0; y < source.height; ++y) {
        for (std::uint64_t x = 0; x < source.width; ++x) {
            const Rgba in = source.at(x, y);
            const Rgba o = out.at(x, y);
            // These weights are not the 0.2125, 0.7154, 0.0721 that place a colour in the toning
            // ranges; the two lumas must not be interchanged.
            ASSERT_NEAR(0.299 * o[0] + 0.587 * o[1] + 0.114 * o[2], 0.299 * in[0] + 0.587 * in[1] + 0.114 * in[2], 2e-3)
                << x << "," << y;
        }
    }
}

} // namespace
} // namespace velgrane
