// Film compression against its mask, curve and saturation blend written out on the host.

#include "kernels/film_compression.h"
#include "tests/kernels/support/film_kernel_fixture.h"
#include "tests/kernels/support/host_blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velgrane {
namespace {

struct Settings {
    float tone;
    float threshold;
    float white_point;
    float saturation;
};

State compression_state(const Settings& s)
{
    State state = test::test_state();
    auto& part = state.film_compression;
    part.impact.value = s.tone * 100.0f;
    part.range.value = s.threshold / 0.9f * 100.0f;
    part.white_point.value = s.white_point * 100.0f;
    part.color_density.value = s.saturation * 100.0f;
    return state;
}

test::Rgba compressed(const test::Rgba& in, const Settings& s)
{
    const std::array<double, 3> w{0.2125, 0.7154, 0.0721};
    double luma = 0.0;
    double luma2 = 0.0;
    for (int c = 0; c < 3; ++c) {
        luma += std::clamp(1.0 - in[c], 0.0, 1.0) * w[c];
        luma2 += in[c] * w[c];
    }
    const double th2 = double(s.threshold) * s.threshold;
    const double z = (1.0 - 1.5 * luma * luma - (1.6 - th2)) / (0.4 + th2);
    const double g = std::clamp(std::exp(-0.5 * z * z), 0.0, 1.0);
    const double mask = g * g * (3.0 - 2.0 * g);
    const double wp = s.white_point == 0.0f ? 1e-6 : s.white_point;
    test::Rgba4 base{in[0], in[1], in[2], in[3]};
    test::Rgba4 curve{0.0, 0.0, 0.0, 1.0};
    for (int c = 0; c < 3; ++c) {
        // A negative channel has no power: its curve is 0.
        const double h = in[c] > 0.0f ? std::clamp(in[c] * std::pow(double(in[c]), 3.5 * s.tone), 0.0, 1.0) : 0.0;
        curve[c] = std::clamp(h / wp, 0.0, 1.0);
    }
    const auto a = test::host_blend(base, curve, 1, luma2);
    const auto b = test::host_blend(base, curve, 0, luma2);
    test::Rgba out{0.0f, 0.0f, 0.0f, 1.0f};
    for (int c = 0; c < 3; ++c) {
        const double h = a[c] + (b[c] - a[c]) * s.saturation;
        out[c] = float(in[c] + (h - in[c]) * mask);
    }
    return out;
}

TEST(FilmCompression, RollsOffTheHighlightsByTheMaskCurveAndSaturationChoice)
{
    test::Image source = test::random_image(71);
    // A ramp of greys and a bright colour row, where the mask is strongest.
    for (std::uint64_t x = 0; x < source.width; ++x) {
        const float v = float(x) / float(source.width - 1);
        source.set(x, 0, {v, v, v, 0.5f});
        source.set(x, 1, {v, 0.9f, 0.6f + 0.4f * v, 0.2f});
        // Channels outside [0, 1]: the curve holds them at 1 above and 0 below.
        source.set(x, 2, {1.0f + 2.0f * v, 0.5f * v, 1.2f - 1.5f * v, 0.7f});
        // Black with no coverage: the over-composite's zero-coverage case.
        if (x % 5 == 0) {
            source.set(x, 3, {0.0f, 0.0f, 0.0f, 0.0f});
        }
    }
    // Tone 0.2 gives the curve an exponent below 1; tone 0 with a white point above 1 shows its clamp.
    for (const Settings& s : {Settings{0.6f, 0.27f, 1.0f, 0.5f}, Settings{0.9f, 0.05f, 0.8f, 0.0f},
             Settings{0.3f, 0.8f, 1.15f, 1.0f}, Settings{1.0f, 0.5f, 0.55f, 0.3f}, Settings{0.2f, 0.4f, 0.95f, 0.8f},
             Settings{0.0f, 0.4f, 1.15f, 0.5f}}) {
        SCOPED_TRACE(::testing::Message() << "tone " << s.tone << " threshold " << s.threshold << " white point "
                                          << s.white_point << " saturation " << s.saturation);
        const auto kernel = test::make_film_kernel<FilmCompression>(compression_state(s));
        EXPECT_TRUE(test::images_near(test::run_film_kernel(*kernel, source),
            test::host_reference(source, [&](const test::Rgba& in, auto, auto) { return compressed(in, s); }), 2e-5f));
    }
}

// Sixteen texels of a row run together: a width of 4 x 16 + 3 leaves a short run at each row's
// end, whose texels must be computed and written like the others.
TEST(FilmCompression, CoversEveryTexelOfRowsWhoseWidthIsNotAMultipleOfSixteen)
{
    const test::Image source = test::random_image(73, 67, 36);
    const Settings s{0.7f, 0.3f, 0.9f, 0.6f};
    const auto kernel = test::make_film_kernel<FilmCompression>(compression_state(s));
    EXPECT_TRUE(test::images_near(test::run_film_kernel(*kernel, source),
        test::host_reference(source, [&](const test::Rgba& in, auto, auto) { return compressed(in, s); }), 2e-5f));
}

TEST(FilmCompression, KeepsBlackAndTheIdentitySettingsAndWritesAlphaOne)
{
    test::Image source = test::random_image(72);
    source.set(3, 3, {0.0f, 0.0f, 0.0f, 0.25f});
    const auto opaque = test::host_reference(source, [](const test::Rgba& in, auto, auto) {
        return test::Rgba{in[0], in[1], in[2], 1.0f};
    });
    // Tone 0 and white point 100: the curve is the input, and a colour blended with itself stays.
    const auto identity = test::make_film_kernel<FilmCompression>(compression_state({0.0f, 0.4f, 1.0f, 0.7f}));
    EXPECT_TRUE(test::images_near(test::run_film_kernel(*identity, source), opaque, 2e-6f));
    EXPECT_TRUE(test::images_near(test::run_film_kernel_in_place(*identity, source), opaque, 2e-6f));

    const auto kernel = test::make_film_kernel<FilmCompression>(compression_state({0.8f, 0.2f, 0.6f, 0.4f}));
    const test::Image result = test::run_film_kernel(*kernel, source);
    EXPECT_EQ(result.at(3, 3), (test::Rgba{0.0f, 0.0f, 0.0f, 1.0f}));
    for (std::size_t i = 3; i < result.rgba.size(); i += 4) {
        ASSERT_EQ(result.rgba[i], 1.0f) << "pixel " << i / 4;
    }
}

} // namespace
} // namespace velgrane
