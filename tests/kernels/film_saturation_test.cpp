// The film saturation made from the state, against the normal blend of the frame over its
// grey written from the blend's definition, and against the closed forms that follow from it.

#include "kernels/film_saturation.h"
#include "tests/kernels/host_color.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velgrane {
namespace {

// The input, taking alpha s, composited over its opaque grey and clamped; then mixed with the
// grey by s clamped to [0, 1].
std::array<double, 4> host_saturation(const test::Rgb& in, double s)
{
    const double grey = test::luma(in);
    std::array<double, 4> out{};
    const double a = s + 1.0 * (1.0 - s);
    const double weight = std::clamp(s, 0.0, 1.0);
    for (int k = 0; k < 3; ++k) {
        const double over = std::clamp((in[k] * s + grey * (1.0 - s)) / a, 0.0, 1.0);
        out[k] = grey + (over - grey) * weight;
    }
    out[3] = std::clamp(a, 0.0, 1.0);
    return out;
}

// The saturation slider as the state holds it, in [0, 100] (and beyond, which nothing clamps).
test::Image run(const test::Image& in, float saturation)
{
    State state = test::test_state();
    state.print_options.saturation.value = saturation;
    const auto kernel = test::make_film_kernel<FilmSaturationKernel>(test::test_state());
    kernel->set_state(state);
    return test::run_film_kernel(*kernel, in);
}

test::Image reference(const test::Image& in, double s)
{
    test::Image out = in;
    for (std::size_t i = 0; i < in.width * in.height; ++i) {
        const auto c = host_saturation(test::rgb_at(in, i), s);
        for (int k = 0; k < 4; ++k) {
            out.rgba[4 * i + k] = static_cast<float>(c[k]);
        }
    }
    return out;
}

TEST(FilmSaturation, EachSettingMatchesTheBlendOverGrey)
{
    const test::Image frame = test::with_out_of_range_row(test::random_image(35));
    for (float s : {0.0f, 30.0f, 50.0f, 100.0f, 160.0f}) {
        EXPECT_TRUE(test::images_near(run(frame, s), reference(frame, s / 100.0), 1e-5f)) << s;
    }
}

// Chroma around the grey goes with s squared up to 1, with s beyond it; alpha is always 1.
TEST(FilmSaturation, ChromaScalesWithTheSquareOfTheSaturation)
{
    const test::Rgb colour = {0.7, 0.4, 0.2};
    const double grey = test::luma(colour);
    const test::Image frame = test::frame_of({colour, {1.3, -0.2, 0.5}}, 0.3f);
    struct Case {
        float s;
        double chroma;
    };
    for (const Case& c : {Case{100.0f, 1.0}, Case{0.0f, 0.0}, Case{50.0f, 0.25}, Case{80.0f, 0.64}, Case{120.0f, 1.2}}) {
        const test::Image out = run(frame, c.s);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(out.rgba[k], grey + (colour[k] - grey) * c.chroma, 1e-6) << c.s << " channel " << k;
        }
        EXPECT_EQ(out.rgba[3], 1.0f);
        EXPECT_EQ(out.rgba[7], 1.0f);
    }
    const test::Image full = run(frame, 100.0f);
    EXPECT_FLOAT_EQ(full.rgba[4], 1.0f);
    EXPECT_FLOAT_EQ(full.rgba[5], 0.0f);
    EXPECT_FLOAT_EQ(full.rgba[6], 0.5f);
}

} // namespace
} // namespace velgrane
