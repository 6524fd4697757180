// The film print: its generated cube read back texel by texel against the exposure tables,
// curves and density written out on the host, its opacity, and the frame through the cube.

#include "kernels/film_print.h"
#include "gpu/texture_holder.h"
#include "tests/gpu/support/launch_count.h"
#include "tests/kernels/support/film_kernel_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace velgrane {
namespace {

using Row = std::array<double, 3>;
using Table = std::array<Row, 7>;

// Rows for -3 to +3 stops of v' = a v^b + c.
constexpr Table contrast_emulation = {{{0.6838, 3.058, 0.02276}, {0.8579, 2.281, 0.02686}, {0.9322, 1.593, 0.02472},
    {0.9869, 1.0, 0.004725}, {1.027, 0.6384, -0.03297}, {1.066, 0.4477, -0.07084}, {1.22, 0.2479, -0.2258}}};
// Row index is the stop count plus 3, so row 3 is exposure 0. Here that row is 1, 1, 0 and changes
// nothing, while the contrast model's row 3 above scales by 0.9869 and adds 0.004725, so film
// emulation in that model alters the picture even at exposure 0.
constexpr Table normal_emulation = {{{0.9647, 2.609, 0.02078}, {0.9676, 2.007, 0.01665}, {0.9751, 1.532, 0.01114},
    {1.0, 1.0, 0.0}, {0.9958, 0.7448, -0.002207}, {1.024, 0.485, -0.03509}, {1.169, 0.2702, -0.174}}};
// With c at 0 in each row, black stays black at any exposure, and row 3 is the identity. The
// emulation rows lack both properties as a set, so a mix-up between the two kinds of table shows
// at the dark end.
constexpr Table contrast_full = {{{0.6503, 2.619, 0}, {0.8853, 2.148, 0}, {0.9461, 1.489, 0}, {1.0, 1.0, 0},
    {0.999, 0.6845, 0}, {1.004, 0.5129, 0}, {1.012, 0.3574, 0}}};
constexpr Table normal_full = {{{0.9832, 2.505, 0}, {0.9814, 1.934, 0}, {0.9838, 1.489, 0}, {1.0, 1.0, 0},
    {0.9939, 0.7486, 0}, {0.9923, 0.5206, 0}, {1.008, 0.365, 0}}};

// Kept as plain ints because they are cast to the print model enum when a state is built and
// compared directly when the host picks a table.
constexpr int contrast_model = 100;
constexpr int normal_model = 200;
// Grid points per axis. Texel i stands for i / 64, and since 64 is a power of two that quotient is
// exact in a float, which lets the identity test compare without a tolerance.
constexpr std::size_t n = 65;

// One set of settings together with the table rows the host should use for it. The rows and weight
// are written by hand rather than derived from the exposure, so the expected values do not repeat
// the row selection being tested. The last three members default to neutral values, so a case may
// stop after the weight.
struct PrintCase {
    const char* name;
    int model;
    bool emulation;
    float exposure;
    // The two rows the exposure falls between and the weight of the first.
    int row;
    int next;
    // The second row gets 1 - weight. Exposure 2.3 lies between +2 and +3 stops, so row 5 counts
    // 0.7 and row 6 counts 0.3; exposure -1.4 takes row 2 by 0.6 and row 1 by 0.4.
    double weight;
    float contrast = 0.0f;
    float density = 0.0f;
    float print_density = 4.0f;
};

// Only these six settings are replaced; everything else stays as the shared test state has it, so
// two states built here can differ in nothing but the arguments.
State print_state(int model, bool emulation, float exposure, float contrast, float density, float print_density)
{
    State state = test::test_state();
    auto& print = state.print_options;
    print.print_model = static_cast<states::PrintExposureModel>(model);
    print.print_film_emulation = emulation;
    print.exposure = exposure;
    // Slider values whose mapped values are the given ones.
    print.tonal_contrast.value = contrast * 100.0f;
    // A density of 0.6 becomes a slider value of 60, and print_texel takes the 0.6 unscaled.
    print.color_density.value = density * 100.0f;
    print.print_density = print_density;
    return state;
}

State print_state(const PrintCase& c)
{
    return print_state(c.model, c.emulation, c.exposure, c.contrast, c.density, c.print_density);
}

// Expected colour of one grid point, in double precision. Exposure, proof weights and contrast
// work on each channel alone; colour density comes last because it needs the maximum and luma of
// all three finished channels.
std::array<double, 3> print_texel(const PrintCase& c, std::array<double, 3> v)
{
    const Table& table = c.emulation ? (c.model == contrast_model ? contrast_emulation : normal_emulation)
                                     : (c.model == contrast_model ? contrast_full : normal_full);
    // Zero and negative densities become 1e-3, since 1 / d is used as an exponent below. That
    // makes the exponent 1000, so the power is practically 0 for any base noticeably under 1.
    const double d = c.print_density > 0.0f ? c.print_density : 1e-3;
    // Only positive contrast is doubled: 0.3 gives k = 0.6, while -0.4 stays -0.4.
    const double k = c.contrast > 0.0f ? 2.0 * c.contrast : c.contrast;
    for (double& x : v) {
        const Row& p = table[c.row];
        const Row& q = table[c.next];
        // The two rows' results are blended, not their coefficients; with a power in each row the
        // two ways give different values. At x = 0 the powers vanish and only the blended c terms
        // are left.
        double e = c.weight * (p[0] * std::pow(x, p[1]) + p[2]) + (1.0 - c.weight) * (q[0] * std::pow(x, q[1]) + q[2]);
        if (c.emulation) {
            // Squeezes 0 to 1 into 0.0516 to 0.93757, so under film emulation full black and full
            // white are both pulled inwards before the contrast step.
            e = e * (1.0 - 0.11403) + 0.0516;
        }
        // Must come before the contrast step. Some rows have a negative c, such as -0.2258 at +3
        // stops, and a negative e raised to a fractional power would be NaN.
        e = std::clamp(e, 0.0, 1.0);
        double w = 0.0;
        // Zero contrast takes this branch: the line then has slope 1, w equals e, and the mix
        // below has nothing to add.
        if (k >= 0.0) {
            w = (e - 0.5) * (k + 1.0) + 0.5;
            // The steeper line through 0.5 is mixed in by a power that reaches 0 at black and at
            // white, so both ends stay fixed. With e = 0.25, k = 0.6 and d = 4 the line gives 0.1,
            // the mix is 0.25^0.25 = 0.707, and the result is 0.144.
            w = e + (w - e) * std::pow(w < 0.5 ? e : 1.0 - e, 1.0 / d);
        } else {
            // Negative contrast compresses the root of e around 0.5: with k = -0.4 the range 0 to
            // 1 becomes 0.222 to 0.778. For e = 0.25 and d = 2 the root is 0.5, r is 0.5, and
            // mixing by 0.4 gives 0.35.
            const double r = (std::pow(e, 1.0 / d) - k) / (1.0 - 2.0 * k);
            w = e + (r - e) * std::abs(k);
        }
        x = std::clamp(w, 0.0, 1.0);
    }
    // Luma and maximum are taken after the loop has graded all three channels; taking them from
    // the incoming colour would give a different density amount.
    const double l = 0.299 * v[0] + 0.587 * v[1] + 0.114 * v[2];
    const double m = std::max({v[0], v[1], v[2]});
    // Zero for greys, where maximum and luma agree. Positive density makes the amount negative,
    // which pushes the lower channels away from the maximum. For (1, 0.5, 0) at 0.6 the luma is
    // 0.5925, the amount is -0.2445, and the middle channel falls to 0.378. The maximum itself
    // does not move.
    const double amount = (m - l) * -c.density;
    for (double& x : v) {
        x = std::clamp(x + (m - x) * amount, 0.0, 1.0);
    }
    return v;
}

// Builds a fresh generator on each call, so a reference cube cannot come from one that an earlier
// call or the object under test already holds. The size check here does not stop the test, so
// callers that index the cube assert the size again first.
std::vector<float> generated_cube(const State& state)
{
    impl::FilmPrintKernelProfile generator(test::gpu_queue(), state, true);
    generator.process();
    std::vector<float> cube;
    EXPECT_FALSE(generator.get_print_lut()->get_contents(cube));
    EXPECT_EQ(cube.size(), n * n * n * 4);
    return cube;
}

TEST(FilmPrintLut, NeutralNormalFullRangeSettingsGiveTheIdentityExactly)
{
    // Each stage is neutral here: row 3 of the normal full range table is 1, 1, 0, and zero
    // contrast and density add nothing. What remains is the grid colour itself.
    const auto cube = generated_cube(print_state(normal_model, false, 0.0f, 0.0f, 0.0f, 4.0f));
    ASSERT_EQ(cube.size(), n * n * n * 4);
    // Wrong texels are counted rather than reported singly, because the cube has 274625 of them.
    std::size_t off = 0;
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t j = 0; j < n; ++j) {
            for (std::size_t i = 0; i < n; ++i) {
                // Red runs fastest and blue slowest, four floats to a texel. Texel i = 1, j = 2, k
                // = 0 starts at float (2 x 65 + 1) x 4 = 524.
                const float* t = &cube[((k * n + j) * n + i) * 4];
                off += t[0] != float(i) / 64.0f || t[1] != float(j) / 64.0f || t[2] != float(k) / 64.0f || t[3] != 1.0f;
            }
        }
    }
    EXPECT_EQ(off, 0u) << "texels that are not i / 64";
}

TEST(FilmPrintLut, EachTexelIsTheExposureRowsContrastAndDensityOfItsGridColour)
{
    // Exposures past three stops must hold the end row. Naming the same row twice makes the weight
    // irrelevant, which is why those cases can carry 1.0, 0.5 or 0.75.
    const std::vector<PrintCase> cases = {
        {"exposure 0: row 3 alone", contrast_model, false, 0.0f, 3, 4, 1.0},
        {"exposure 1: row 4", normal_model, false, 1.0f, 4, 5, 1.0},
        {"exposure 2.3: rows 5 and 6 by 0.7 and 0.3", normal_model, false, 2.3f, 5, 6, 0.7},
        {"exposure -1.4: rows 2 and 1 by 0.6 and 0.4", contrast_model, false, -1.4f, 2, 1, 0.6},
        {"exposure 4: row 6 at both ends", normal_model, false, 4.0f, 6, 6, 1.0},
        {"exposure 5.5: row 6 at both ends", contrast_model, false, 5.5f, 6, 6, 0.5},
        {"exposure -4.25: row 0 at both ends", normal_model, false, -4.25f, 0, 0, 0.75},
        {"film emulation, normal model: proof weights", normal_model, true, 0.0f, 3, 4, 1.0},
        {"film emulation, contrast model, exposure 2.3", contrast_model, true, 2.3f, 5, 6, 0.7},
        {"film emulation, normal model, exposure -0.5", normal_model, true, -0.5f, 3, 2, 0.5},
        {"contrast 0.3 doubled", normal_model, false, 0.0f, 3, 4, 1.0, 0.3f},
        {"contrast -0.4 through the density root", normal_model, false, 0.0f, 3, 4, 1.0, -0.4f, 0.0f, 2.0f},
        {"contrast 0.2, print density 1.5", contrast_model, false, -1.4f, 2, 1, 0.6, 0.2f, 0.0f, 1.5f},
        {"colour density 0.6", normal_model, false, 0.0f, 3, 4, 1.0, 0.0f, 0.6f},
        {"colour density -0.8", normal_model, false, 1.0f, 4, 5, 1.0, 0.1f, -0.8f},
        {"print density 0 taken as 1e-3", normal_model, false, 0.0f, 3, 4, 1.0, 0.25f, 0.0f, 0.0f},
        {"print density -2 taken as 1e-3", normal_model, false, 0.0f, 3, 4, 1.0, -0.25f, 0.0f, -2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cube = generated_cube(print_state(c));
        ASSERT_EQ(cube.size(), n * n * n * 4);
        double worst = 0.0;
        std::array<std::size_t, 4> at{};
        for (std::size_t k = 0; k < n; ++k) {
            for (std::size_t j = 0; j < n; ++j) {
                for (std::size_t i = 0; i < n; ++i) {
                    const auto expected = print_texel(c, {i / 64.0, j / 64.0, k / 64.0});
                    const float* t = &cube[((k * n + j) * n + i) * 4];
                    for (std::size_t ch = 0; ch < 3; ++ch) {
                        // A NaN error would compare false against the worst so far and pass
                        // unnoticed, so a non-finite texel counts as an infinite error.
                        const double error = std::isfinite(t[ch]) ? std::abs(t[ch] - expected[ch]) : INFINITY;
                        if (error > worst) {
                            worst = error;
                            at = {i, j, k, ch};
                        }
                    }
                    ASSERT_EQ(t[3], 1.0f);
                }
            }
        }
        EXPECT_LT(worst, 2e-5) << "worst at texel " << at[0] << ", " << at[1] << ", " << at[2] << " channel " << at[3];
    }
}

TEST(FilmPrintOpacity, RisesFromZeroAtNeutralToOneAtTheThreshold)
{
    // Solves ln(500 t + 1) = 1 for t: the size of the summed settings at which the opacity reaches
    // 1.
    const double threshold = (std::exp(1.0) - 1.0) / 500.0;
    EXPECT_NEAR(threshold, 0.0034366, 1e-7);
    const auto opacity = [](float exposure, float contrast, float density, bool emulation = false) {
        return film_print_opacity(print_state(normal_model, emulation, exposure, contrast, density, 4.0f).print_options);
    };
    EXPECT_EQ(opacity(0.0f, 0.0f, 0.0f), 0.0f);
    // Film emulation alone calls for full opacity, even with the other settings at zero.
    EXPECT_EQ(opacity(0.0f, 0.0f, 0.0f, true), 1.0f);
    // ln(500 x 0.001 + 1) from each term alone and from all three, signs ignored.
    for (const auto& [e, k, q] : {std::array<float, 3>{0.003f, 0.0f, 0.0f}, {-0.003f, 0.0f, 0.0f}, {0.0f, 0.001f, 0.0f},
             {0.0f, -0.001f, 0.0f}, {0.0f, 0.0f, 0.001f}, {0.0f, 0.0f, -0.001f}, {0.0015f, -0.0002f, 0.0003f}}) {
        // Exposure counts for a third, contrast and density in full. The last entry sums to 0.0015
        // / 3 + 0.0002 + 0.0003 = 0.001, the same as each single term, so all give ln 1.5 = 0.405.
        EXPECT_NEAR(opacity(e, k, q), std::log(1.5), 2e-4) << e << " " << k << " " << q;
    }
    // A thousandth under the threshold the logarithm is about 0.9994, so the opacity must approach
    // 1 without a jump; a thousandth over, it must be exactly 1.
    EXPECT_LT(opacity(0.0f, 0.0f, float(threshold * 0.999)), 1.0f);
    EXPECT_GT(opacity(0.0f, 0.0f, float(threshold * 0.999)), 0.999f);
    EXPECT_EQ(opacity(0.0f, 0.0f, float(threshold * 1.001)), 1.0f);
    EXPECT_EQ(opacity(float(3.0 * threshold * 1.001), 0.0f, 0.0f), 1.0f);
    EXPECT_EQ(opacity(2.0f, 0.5f, -1.0f), 1.0f);
}

// The cube looked up trilinearly at a colour, each channel first folded back into [0, 1].
std::array<double, 3> look_up(const std::vector<float>& cube, const test::Rgba& colour)
{
    std::array<std::size_t, 3> low{};
    std::array<double, 3> frac{};
    for (int c = 0; c < 3; ++c) {
        // Mirrors the coordinate at 0 and 1: -0.3 reads at 0.3 and 1.3 reads at 0.7.
        double v = std::fmod(std::abs(double(colour[c])), 2.0);
        v = v > 1.0 ? 2.0 - v : v;
        const double at = v * double(n - 1);
        // A channel at exactly 1 would land on grid point 64 and have no upper neighbour. Holding
        // the lower one at 63 gives it a fraction of 1, the same value without reading past the
        // cube.
        low[c] = std::min(static_cast<std::size_t>(at), n - 2);
        frac[c] = at - double(low[c]);
    }
    std::array<double, 3> out{};
    for (int corner = 0; corner < 8; ++corner) {
        double weight = 1.0;
        std::array<std::size_t, 3> p{};
        for (int c = 0; c < 3; ++c) {
            // Bits 0, 1 and 2 of the corner number choose the lower or upper neighbour in red,
            // green and blue; the eight weights add up to 1.
            const bool high = (corner >> c) & 1;
            p[c] = low[c] + (high ? 1 : 0);
            weight *= high ? frac[c] : 1.0 - frac[c];
        }
        const std::size_t at = ((p[2] * n + p[1]) * n + p[0]) * 4;
        for (int c = 0; c < 3; ++c) {
            out[c] += weight * cube[at + c];
        }
    }
    return out;
}

// A random frame with a row that reaches past both ends of [0, 1].
test::Image print_frame()
{
    test::Image frame = test::random_image(41);
    for (std::uint64_t x = 0; x < frame.width; ++x) {
        // The ramp runs from -0.4 to 1.4, with green falling as red rises, so both channels leave
        // the range at each end and the mirrored lookup is exercised.
        const float v = -0.4f + 1.8f * float(x) / float(frame.width - 1);
        frame.set(x, 1, {v, 1.0f - v, 0.5f, 0.7f});
    }
    return frame;
}

// The mix starts from the source colour as it is, not from its folded value, so at partial opacity
// an out of range input still pulls the result outwards. Alpha comes from the source.
test::Image through_cube(const test::Image& source, const std::vector<float>& cube, double opacity)
{
    return test::host_reference(source, [&](const test::Rgba& in, auto, auto) {
        const auto out = look_up(cube, in);
        return test::Rgba{float(in[0] + (out[0] - in[0]) * opacity), float(in[1] + (out[1] - in[1]) * opacity),
            float(in[2] + (out[2] - in[2]) * opacity), in[3]};
    });
}

TEST(FilmPrint, NeutralSettingsCopyTheFrame)
{
    const test::Image source = print_frame();
    const auto kernel = test::make_film_kernel<FilmPrintKernel>(print_state(contrast_model, false, 0.0f, 0.0f, 0.0f, 4.0f));
    // Zero tolerance holds only if the lookup contributes nothing: a cube, even the identity,
    // would fold the ramp's ends back into the range.
    EXPECT_TRUE(test::images_near(test::run_film_kernel(*kernel, source), source, 0.0f));
    EXPECT_TRUE(test::images_near(test::run_film_kernel_in_place(*kernel, source), source, 0.0f));
}

TEST(FilmPrint, TheFrameGoesThroughTheCubeOnTexelCentresMixedByTheOpacity)
{
    const test::Image source = print_frame();
    // Generated by the first run, then again by each update.
    const State emulation = print_state(contrast_model, true, 0.7f, 0.2f, -0.3f, 3.0f);
    const auto kernel = test::make_film_kernel<FilmPrintKernel>(emulation);
    // Film emulation puts the opacity at 1, so the reference is the looked up colour alone.
    const test::Image result = test::run_film_kernel(*kernel, source);
    EXPECT_TRUE(test::images_near(result, through_cube(source, generated_cube(emulation), 1.0), 2e-5f));

    // ln(500 x 0.005 / 3 + 1) = 0.606.
    const State slight = print_state(normal_model, false, 0.005f, 0.0f, 0.0f, 4.0f);
    kernel->update(slight);
    const double opacity = std::log(500.0 * 0.005 / 3.0 + 1.0);
    const test::Image mixed = test::run_film_kernel(*kernel, source);
    EXPECT_TRUE(test::images_near(mixed, through_cube(source, generated_cube(slight), opacity), 2e-6f));
    // Guards the check above, which a kernel that merely copied the frame might otherwise come
    // close to passing.
    EXPECT_FALSE(test::images_near(mixed, source, 1e-4f)) << "the slight exposure shows";
}

TEST(FilmPrint, AnUpdateMakesTheCubeSoTheNextRunDoesNotMakeItAgain)
{
    const test::Image source = print_frame();
    const State emulation = print_state(contrast_model, true, 0.7f, 0.2f, -0.3f, 3.0f);
    const State other = print_state(normal_model, true, -1.2f, -0.4f, 0.5f, 2.0f);
    const auto kernel = test::make_film_kernel<FilmPrintKernel>(other);
    kernel->update(emulation);
    // A cube made again by the run would follow this state instead of the update's.
    kernel->get_generator()->set_state(other);
    const test::Image result = test::run_film_kernel(*kernel, source);
    EXPECT_TRUE(test::images_near(result, through_cube(source, generated_cube(emulation), 1.0), 2e-5f));
    // Without a real difference between the two cubes, the check above could not tell which state
    // the run had used.
    EXPECT_FALSE(test::images_near(result, through_cube(source, generated_cube(other), 1.0), 1e-3f))
        << "the two states' cubes differ";
}

// A generator asked again for the cube it holds (the frame's update, then its first run) makes
// none.

TEST(PrintCubeSettings, OnlyTheValuesAGenerationBindsTellTwoCubesApart)
{
    struct Case {
        const char* name;
        std::function<void(states::Print&)> change;
        bool same_cube;
    };
    const std::vector<Case> cases = {
        {"nothing", [](states::Print&) {}, true},
        {"exposure", [](states::Print& p) { p.exposure += 0.25f; }, false},
        {"film emulation", [](states::Print& p) { p.print_film_emulation = !p.print_film_emulation; }, false},
        {"tonal contrast", [](states::Print& p) { p.tonal_contrast.value += 1.0f; }, false},
        {"contrast's output range", [](states::Print& p) { p.tonal_contrast.out_max = 0.6f; }, false},
        {"print density", [](states::Print& p) { p.print_density = 3.0f; }, false},
        {"colour density", [](states::Print& p) { p.color_density.value = 30.0f; }, false},
        {"model", [](states::Print& p) { p.print_model = states::PrintExposureModel::ContrastPrintModel; }, false},
        {"exposure 0 against -0", [](states::Print& p) { p.exposure = -0.0f; }, false},
        {"print switched off", [](states::Print& p) { p.enabled = false; }, true},
        {"print-log space", [](states::Print& p) { p.cineon_print_space = !p.cineon_print_space; }, true},
        {"print saturation", [](states::Print& p) { p.saturation.value = 20.0f; }, true},
        {"colour head", [](states::Print& p) { p.color_head.enabled = !p.color_head.enabled; }, true},
    };
    // Each case changes a fresh copy of this, so no change carries over into the next comparison.
    const states::Print base = test::test_state().print_options;
    for (const Case& c : cases) {
        states::Print print = base;
        c.change(print);
        EXPECT_EQ(impl::print_cube_settings(print) == impl::print_cube_settings(base), c.same_cube) << c.name;
    }
    states::Print unset = base;
    // A float comparison calls NaN unequal to itself and 0 equal to -0; the settings must do the
    // opposite in both cases. If NaN differed from itself, such a state would have its cube made
    // again on each request.
    unset.exposure = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(impl::print_cube_settings(unset) == impl::print_cube_settings(unset)) << "a NaN setting is its own";
}

std::vector<float> contents(const std::shared_ptr<TextureHolder>& texture)
{
    std::vector<float> texels;
    EXPECT_FALSE(texture->get_contents(texels));
    return texels;
}

TEST(FilmPrintLut, AGenerationFromTheSettingsOfTheCubeHeldLaunchesNothing)
{
    const State graded = print_state(contrast_model, true, 0.7f, 0.2f, -0.3f, 3.0f);
    const State other = print_state(normal_model, false, -1.2f, -0.4f, 0.5f, 2.0f);

    // Nothing has been processed yet, but the texture can already be read and must hold the
    // identity, not undefined texels.
    impl::FilmPrintKernelProfile generator(test::gpu_queue(), graded, true);
    EXPECT_EQ(contents(generator.get_print_lut()), generated_cube(print_state(normal_model, false, 0.0f, 0.0f, 0.0f, 4.0f)))
        << "the identity cube before the first generation";
    EXPECT_EQ(test::launches_of([&] { generator.process(); }), 2u) << "the curves and the cube";
    const std::vector<float> graded_cube = contents(generator.get_print_lut());
    EXPECT_EQ(graded_cube, generated_cube(graded));
    // The settings have not changed since the last generation, so this call must leave the texture
    // alone.
    EXPECT_EQ(test::launches_of([&] { generator.process(); }), 0u);
    EXPECT_EQ(contents(generator.get_print_lut()), graded_cube);

    // Other settings, then the first ones again: each time the cube held is another one,
    // written into the generator's one texture.
    const std::shared_ptr<TextureHolder> held = generator.get_print_lut();
    generator.set_state(other);
    EXPECT_EQ(test::launches_of([&] { generator.process(); }), 2u);
    // The texture object has to stay the same across generations, so whoever holds the pointer
    // sees the new cube without fetching it again.
    EXPECT_EQ(generator.get_print_lut(), held);
    EXPECT_EQ(contents(generator.get_print_lut()), generated_cube(other));
    generator.set_state(graded);
    // Only the latest cube is kept: going back to earlier settings costs both launches again.
    EXPECT_EQ(test::launches_of([&] { generator.process(); }), 2u);
    EXPECT_EQ(contents(generator.get_print_lut()), graded_cube);

    // A generator of its own always makes its first cube.
    impl::FilmPrintKernelProfile second(test::gpu_queue(), graded, true);
    EXPECT_EQ(test::launches_of([&] { second.process(); }), 2u);
    EXPECT_NE(second.get_print_lut(), generator.get_print_lut());

    // The film print as a frame runs it: constructed, updated twice, run once.
    const auto kernel = test::make_film_kernel<FilmPrintKernel>(graded);
    // The update itself generates the cube, which leaves the run below with a single launch for
    // the frame.
    EXPECT_EQ(test::launches_of([&] { kernel->update(graded); }), 2u);
    EXPECT_EQ(test::launches_of([&] { kernel->update(graded); }), 0u);
    const test::Image source = print_frame();
    test::Image result;
    EXPECT_EQ(test::launches_of([&] { result = test::run_film_kernel(*kernel, source); }), 1u);
    EXPECT_TRUE(test::images_near(result, through_cube(source, graded_cube, 1.0), 2e-5f));
}

} // namespace
} // namespace velgrane
