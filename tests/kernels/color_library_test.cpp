// The device colour library against values computed here from the standards' own definitions
// (sRGB, CIE 1976 L*a*b*, BT.709, BT.2020, BT.601) and published figures.

#include "kernels/texel_lanes.h"
#include "tests/kernels/host_color.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace velgrane {
namespace {

using test::Rgb;

// Function numbers of the library probe kernel.
enum Probe : std::int32_t {
    // These numbers go to the kernel unchanged, so each must match the function the kernel runs
    // for it. They hold for this probe alone: the probe on runs gives 2 and 3 other meanings.
    lab_round_trip = 0,
    rgb_to_lab = 1,
    rgb_to_hsv = 3,
    hsv_to_rgb = 4,
    rgb_to_lch = 5,
    lch_to_rgb = 6,
    rec709_to_linear = 7,
    linear_to_rec709 = 8,
    rec2020_to_linear = 9,
    linear_to_rec2020 = 10,
    srgb_to_linear = 11,
    linear_to_srgb = 12,
    rgb_to_yuv_n = 13,
    yuv_n_to_rgb = 14,
    rgb_to_yuv = 15,
    yuv_to_rgb = 16,
    smooth_step = 17,
    matrix_times_vector = 18,
    vector_times_matrix = 19,
    matrix2_times_vector = 20,
};

// The probe kernel with one library function applied to every pixel of the image.
test::Image run_probe(Probe function, const test::Image& in)
{
    // Both textures are null here because run_film_kernel is handed the image together with the
    // kernel.
    Kernel kernel(test::gpu_queue(), "kernel_color_library_probe", nullptr, nullptr, true);
    kernel.set_setup_callback([function](CommandEncoder& encoder) {
        // Index 2 is the first one after the source and the destination. The cast fixes the
        // argument's type as a 32-bit integer, whatever type the enum has.
        encoder.set(static_cast<std::int32_t>(function), 2);
        return CommandEncoder::Size{};
    });
    return test::run_film_kernel(kernel, in);
}

// Puts one colour in each pixel and reads the pixels back by the same index, so result i belongs
// to colors[i]. Alpha is dropped; a test that needs the fourth channel calls run_probe itself.
std::vector<Rgb> probe(Probe function, const std::vector<Rgb>& colors)
{
    const test::Image out = run_probe(function, test::frame_of(colors));
    std::vector<Rgb> result;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        result.push_back(test::rgb_at(out, i));
    }
    return result;
}

// The library's forms on runs of texels, launched over runs as the passes launch them.
class LanesProbe : public TexelLanesKernel {
public:
    // Takes a plain integer because this kernel has its own numbering: 0 is the Lab round trip, 1
    // RGB to Lab, 2 Lab to RGB and 3 the exponential of each channel.
    explicit LanesProbe(std::int32_t function)
        : TexelLanesKernel(test::gpu_queue(), "kernel_color_lanes_probe", nullptr, nullptr, true), function_(function)
    {
    }
    void setup(CommandEncoder& encoder) override { encoder.set(function_, 2); }

private:
    std::int32_t function_;
};

// The counterpart of probe for the kernel on runs, with the same rule that result i belongs to
// colors[i]. The length of the list matters here, since it decides how long the last run is.
std::vector<Rgb> lanes_probe(std::int32_t function, const std::vector<Rgb>& colors)
{
    LanesProbe kernel(function);
    const test::Image out = test::run_film_kernel(kernel, test::frame_of(colors));
    std::vector<Rgb> result;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        result.push_back(test::rgb_at(out, i));
    }
    return result;
}

// The 17 x 17 x 17 grid of colours i / 16.
std::vector<Rgb> grid()
{
    // Sixteenths are exact in binary floating point, so the device gets the very values the host
    // computes with. Blue varies fastest, and both 0 and 1 are included on every axis.
    std::vector<Rgb> colors;
    for (int r = 0; r <= 16; ++r) {
        for (int g = 0; g <= 16; ++g) {
            for (int b = 0; b <= 16; ++b) {
                colors.push_back({r / 16.0, g / 16.0, b / 16.0});
            }
        }
    }
    return colors;
}

// The largest absolute difference over all pixels and channels, so one bad channel is enough to
// fail a test. The loop follows the length of a, so b must hold at least as many colours.
double worst_difference(const std::vector<Rgb>& a, const std::vector<Rgb>& b)
{
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            worst = std::max(worst, std::abs(a[i][c] - b[i][c]));
        }
    }
    return worst;
}

// IEC 61966-2-1 decoding, the D65 matrix scaled to Y = 100, and CIE 1976 L*a*b*.
double srgb_decode(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// White shows the scale: x = 95.05, y = 100 and z = 108.9, each divided by nearly the same white
// point, so L is 100 while a and b stay within about 0.01 of 0.
Rgb host_lab(const Rgb& rgb)
{
    const double r = srgb_decode(rgb[0]);
    const double g = srgb_decode(rgb[1]);
    const double b = srgb_decode(rgb[2]);
    const double x = 41.24 * r + 35.76 * g + 18.05 * b;
    const double y = 21.26 * r + 71.52 * g + 7.22 * b;
    const double z = 1.93 * r + 11.92 * g + 95.05 * b;
    // The two branches meet at t = 216/24389, where both give 6/29. The linear one keeps the slope
    // finite near black: t = 0 gives 16/116, which makes L exactly 116 * 16/116 - 16 = 0.
    const auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : t * 24389.0 / 27.0 / 116.0 + 16.0 / 116.0; };
    const double fx = f(x / 95.047);
    const double fy = f(y / 100.0);
    const double fz = f(z / 108.883);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

TEST(ColorLibrary, LabRoundTripReturnsEveryColourOfTheGrid)
{
    const auto colors = grid();
    // The input is its own reference, so this shows that the two directions undo each other, not
    // that the Lab between them is right. The next test covers that.
    EXPECT_LT(worst_difference(probe(lab_round_trip, colors), colors), 1e-3);
}

TEST(ColorLibrary, LabOfTheGridMatchesTheCieDefinition)
{
    const auto colors = grid();
    std::vector<Rgb> expected;
    for (const Rgb& c : colors) {
        expected.push_back(host_lab(c));
    }
    EXPECT_LT(worst_difference(probe(rgb_to_lab, colors), expected), 2e-3);
}

TEST(ColorLibrary, LabOfThePrimariesIsThePublishedValue)
{
    const auto lab = probe(rgb_to_lab, {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}});
    const std::vector<Rgb> published = {
        {100.0, 0.0, 0.0}, {53.24, 80.09, 67.20}, {87.73, -86.18, 83.18}, {32.30, 79.19, -107.86}, {0, 0, 0}};
    // These figures do not come from host_lab, so a mistake shared by the host and the device
    // formulas would still show. The tolerance allows for figures rounded to two decimals.
    EXPECT_LT(worst_difference(lab, published), 0.05);
}

TEST(ColorLibrary, LabRoundTripClampsColoursOutsideTheUnitCube)
{
    // Each channel must be clamped by itself: 1.5 becomes 1 and -0.2 becomes 0, while the 0.5 and
    // 0.25 beside them come back unchanged.
    const auto back = probe(lab_round_trip, {{1.5, -0.2, 0.5}, {-1.0, 2.0, 0.25}});
    EXPECT_LT(worst_difference(back, {{1.0, 0.0, 0.5}, {0.0, 1.0, 0.25}}), 1e-3);
}

// One row of 4913 texels: 307 full runs and one run of a single texel.
TEST(ColorLibrary, LabOfRunsMatchesTheCieDefinitionOnEveryTexel)
{
    const auto colors = grid();
    std::vector<Rgb> expected;
    for (const Rgb& c : colors) {
        expected.push_back(host_lab(c));
    }
    EXPECT_LT(worst_difference(lanes_probe(1, colors), expected), 2e-3);
    EXPECT_LT(worst_difference(lanes_probe(0, colors), colors), 1e-3);
    // Starts from the host's Lab instead of the device's, so the way back to RGB is tested without
    // relying on the way there.
    EXPECT_LT(worst_difference(lanes_probe(2, expected), colors), 1e-3);
    // The third colour has 0.02 and 0.003, both below 0.04045, so it takes the linear part of the
    // sRGB curve, which the grid reaches only at 0.
    const auto back = lanes_probe(0, {{1.5, -0.2, 0.5}, {-1.0, 2.0, 0.25}, {0.02, 0.003, 0.0}});
    EXPECT_LT(worst_difference(back, {{1.0, 0.0, 0.5}, {0.0, 1.0, 0.25}, {0.02, 0.003, 0.0}}), 1e-3);
}

TEST(ColorLibrary, ExponentialOfRunsIsWithinTwoTenMillionthsOfExp)
{
    std::vector<Rgb> colors;
    for (int i = 0; i < 1001; ++i) {
        // The three channels sweep 0 to -13, 0 to -87 and 0 to -1, so coarse and fine steps are
        // covered in one launch.
        colors.push_back({-i * 0.013, -i * 0.087, -i * 0.001});
    }
    // The far end: e^-87 is about 1.6e-38, close to the smallest normal float, e^-100 is below it,
    // and the last one must come out as 0 or nearly so.
    colors.push_back({-87.0, -100.0, -1e30});
    const auto out = lanes_probe(3, colors);
    for (std::size_t i = 0; i < colors.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            // The reference must use the argument after rounding to float. Near -87 that rounding
            // can move x by almost 4e-6, which changes e^x by far more than the relative tolerance
            // of 2e-7.
            const double x = static_cast<float>(colors[i][c]);
            const double expected = std::exp(x);
            // A relative bound makes no sense where floats lose their precision. Below 1e-37 the
            // bound is absolute, and 2e-38 also accepts a device that turns e^-87 into 0.
            const double tolerance = expected > 1e-37 ? 2e-7 * expected : 2e-38;
            ASSERT_NEAR(out[i][c], expected, tolerance) << "e^" << x;
        }
    }
}

TEST(ColorLibrary, HsvOfThePrimariesSecondariesAndGreys)
{
    // Hue runs from 0 to 1, a sixth for each step round the circle. Greys and black have no hue,
    // and the expected value fixes it at 0. The last colour has V = 0.5 and S = 0.25 / 0.5.
    const std::vector<Rgb> colors = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1},
        {0.5, 0.5, 0.5}, {0, 0, 0}, {0.5, 0.25, 0.25}};
    const std::vector<Rgb> hsv = {{0, 1, 1}, {1 / 6.0, 1, 1}, {1 / 3.0, 1, 1}, {0.5, 1, 1}, {2 / 3.0, 1, 1},
        {5 / 6.0, 1, 1}, {0, 0, 0.5}, {0, 0, 0}, {0, 0.5, 0.5}};
    EXPECT_LT(worst_difference(probe(rgb_to_hsv, colors), hsv), 1e-6);
    EXPECT_LT(worst_difference(probe(hsv_to_rgb, hsv), colors), 1e-6);
}

TEST(ColorLibrary, HsvHueZeroAndOneGiveOneColourAndTheGridRoundTrips)
{
    // Hue 1 is a full turn and must land on the same red as hue 0. The low channels are 0.8 * (1 -
    // 0.6) = 0.32.
    const auto ends = probe(hsv_to_rgb, {{0.0, 0.6, 0.8}, {1.0, 0.6, 0.8}});
    EXPECT_LT(worst_difference({ends[0]}, {ends[1]}), 1e-6);
    EXPECT_LT(worst_difference({ends[0]}, {{0.8, 0.32, 0.32}}), 1e-6);
    const auto colors = grid();
    EXPECT_LT(worst_difference(probe(hsv_to_rgb, probe(rgb_to_hsv, colors)), colors), 1e-5);
}

TEST(ColorLibrary, LchOfRedAndBlueAndItsRoundTrip)
{
    // Published L*C*h of sRGB red and blue; the hue of blue lies below the a axis.
    const auto lch = probe(rgb_to_lch, {{1, 0, 0}, {0, 0, 1}});
    // Hue is in degrees from 0 to 360. For blue, atan2(-107.86, 79.19) is about -53.71, so a full
    // turn must be added to reach 306.29.
    EXPECT_LT(worst_difference(lch, {{53.24, 104.55, 40.0}, {32.30, 133.81, 306.29}}), 0.05);
    const auto colors = grid();
    EXPECT_LT(worst_difference(probe(lch_to_rgb, probe(rgb_to_lch, colors)), colors), 1e-3);
}

TEST(ColorLibrary, TransferCurvesAtTheirSpotValues)
{
    struct Case {
        Probe function;
        double in;
        double out;
    };
    // The inputs lie on both sides of each curve's knee. At 0.018 the power branch gives 0.08125
    // and the linear one 0.081, further apart than the tolerance, so the knee belongs to the power
    // branch. At 0.5 the constants 1.0993 and 1.099 differ by 8e-5, which also tells the two
    // standards apart.
    const Case cases[] = {
        {linear_to_rec709, 0.01, 0.045},
        {linear_to_rec709, 0.017, 0.0765},
        {linear_to_rec709, 0.018, 1.099 * std::pow(0.018, 0.45) - 0.099},
        {linear_to_rec709, 0.5, 1.099 * std::pow(0.5, 0.45) - 0.099},
        {linear_to_rec709, 1.0, 1.0},
        {rec709_to_linear, 0.045, 0.01},
        {rec709_to_linear, 0.5, std::pow(0.599 / 1.099, 1.0 / 0.45)},
        {rec709_to_linear, 1.0, 1.0},
        {linear_to_rec2020, 0.5, 1.0993 * std::pow(0.5, 0.45) - 0.0993},
        {linear_to_rec2020, 0.01, 0.045},
        {rec2020_to_linear, 0.5, std::pow(0.5993 / 1.0993, 1.0 / 0.45)},
        {linear_to_srgb, 0.5, 0.735357},
        {linear_to_srgb, 0.002, 0.02584},
        {linear_to_srgb, 1.0, 1.0},
        {srgb_to_linear, 0.5, 0.214041},
        {srgb_to_linear, 0.04, 0.04 / 12.92},
        {srgb_to_linear, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        const auto out = probe(c.function, {{c.in, c.in, c.in}});
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(out[0][k], c.out, 2e-5) << "probe " << c.function << " at " << c.in;
        }
    }
}

TEST(ColorLibrary, AnalogueYuvOfWhiteAndRedAndItsRoundTrip)
{
    // White must have no chroma at all, while red and blue give the largest V and U, 0.615 and
    // 0.436.
    const auto yuv = probe(rgb_to_yuv_n, {{1, 1, 1}, {1, 0, 0}, {0, 0, 1}});
    EXPECT_LT(worst_difference(yuv, {{1, 0, 0}, {0.299, -0.14713, 0.615}, {0.114, 0.436, -0.10001}}), 2e-5);
    const auto colors = grid();
    EXPECT_LT(worst_difference(probe(yuv_n_to_rgb, probe(rgb_to_yuv_n, colors)), colors), 5e-5);
}

TEST(ColorLibrary, StudioYuvSpansSixteenToTwoThirtyFive)
{
    // Unlike the analogue form, this one takes and returns values on the 0 to 255 scale. Neutral
    // chroma sits at 128.
    const auto yuv = probe(rgb_to_yuv, {{0, 0, 0}, {255, 255, 255}});
    EXPECT_LT(worst_difference(yuv, {{16, 128, 128}, {235.0, 128, 128}}), 0.06);
    std::vector<Rgb> colors;
    for (const Rgb& c : grid()) {
        colors.push_back({c[0] * 255.0, c[1] * 255.0, c[2] * 255.0});
    }
    // Half a step of the 8-bit scale, so a returned colour still rounds to about the same code.
    EXPECT_LT(worst_difference(probe(yuv_to_rgb, probe(rgb_to_yuv, colors)), colors), 0.5);
}

TEST(ColorLibrary, SmoothStepRampsBothWaysAndStepsAtEqualEdges)
{
    struct Case {
        double e0, e1, x, out;
    };
    // With t = (x - e0) / (e1 - e0) held to 0..1, the result is t * t * (3 - 2t). For t = 0.25
    // that is 0.0625 * 2.5 = 0.15625. Reversed edges at x = 0.25 give t = 0.75 and 0.5625 * 1.5 =
    // 0.84375.
    const Case cases[] = {
        {0.0, 1.0, 0.25, 0.15625},
        {0.0, 1.0, 0.5, 0.5},
        {0.0, 1.0, -1.0, 0.0},
        {0.0, 1.0, 2.0, 1.0},
        {0.2, 0.6, 0.3, 0.15625},
        // Reversed edges: the same formula falls from 1 to 0.
        {1.0, 0.0, 0.25, 0.84375},
        {1.0, 0.0, 2.0, 0.0},
        {1.0, 0.0, -1.0, 1.0},
        // Equal edges: a step at the edge, never a division by zero.
        {0.5, 0.5, 0.4, 0.0},
        {0.5, 0.5, 0.5, 1.0},
        {0.5, 0.5, 0.6, 1.0},
    };
    for (const Case& c : cases) {
        // The edges and x travel as the red, green and blue of one pixel; the result is read from
        // red.
        const auto out = probe(smooth_step, {{c.e0, c.e1, c.x}});
        EXPECT_NEAR(out[0][0], c.out, 1e-6) << c.e0 << " " << c.e1 << " " << c.x;
    }
}

TEST(ColorLibrary, MatrixProductsTakeRowsTimesTheColumn)
{
    // Rows (1, 2, 3), (-4, 5, 6), (7, -8, 10) of the probe's matrix.
    const Rgb expected = {1 + 4 + 9, -4 + 10 + 18, 7 - 16 + 30};
    // The matrix is not symmetric, so a transposed product would give (14, -12, 45) instead of
    // (14, 24, 21). Both functions must give the same result, whatever order their names suggest.
    EXPECT_LT(worst_difference(probe(matrix_times_vector, {{1, 2, 3}}), {expected}), 1e-5);
    EXPECT_LT(worst_difference(probe(vector_times_matrix, {{1, 2, 3}}), {expected}), 1e-5);

    // The 2x2 matrix is the colour (rows (r, g) and (b, a)); the vector is (2, -3).
    const auto out = run_probe(matrix2_times_vector, test::Image{1, 1, {1, 2, 3, 4}}).rgba;
    ASSERT_EQ(out.size(), 4u);
    // Rows (1, 2) and (3, 4) times (2, -3) give -4 and -6.
    EXPECT_FLOAT_EQ(out[0], 2.0f - 6.0f);
    EXPECT_FLOAT_EQ(out[1], 6.0f - 12.0f);
}

} // namespace
} // namespace velgrane
