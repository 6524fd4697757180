// The film saturation's device kernel against the normal blend of the frame over its grey,
// written from the blend's definition, and against the closed forms that follow from it.

#include "tests/kernels/host_color.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velgrane {
namespace {

// The input, taking alpha s, composited over the opaque grey base and clamped; then mixed
// with the base by s clamped to [0, 1].
std::array<double, 4> host_saturation(const test::Rgb& in, double level, double s)
{
    const double grey = test::luma(in);
    std::array<double, 4> out{};
    const double a = s + 1.0 * (1.0 - s);
    const double weight = std::clamp(s, 0.0, 1.0);
    for (int k = 0; k < 3; ++k) {
        const double base = grey + (in[k] - grey) * level;
        const double over = std::clamp((in[k] * s + base * (1.0 - s)) / a, 0.0, 1.0);
        out[k] = base + (over - base) * weight;
    }
    out[3] = std::clamp(a, 0.0, 1.0);
    return out;
}

std::vector<float> run(const test::Frame& in, float level, float saturation)
{
    return test::run_device_kernel("kernel_film_saturation", in, [&](CommandEncoder& encoder) {
        encoder.set(level, 2);
        encoder.set(saturation, 3);
    });
}

std::vector<float> reference(const test::Frame& in, double level, double s)
{
    std::vector<float> out;
    for (std::size_t i = 0; i < in.rgba.size(); i += 4) {
        for (double v : host_saturation({in.rgba[i], in.rgba[i + 1], in.rgba[i + 2]}, level, s)) {
            out.push_back(static_cast<float>(v));
        }
    }
    return out;
}

TEST(FilmSaturation, EachSettingMatchesTheBlendOverGrey)
{
    const test::Frame frame = test::with_out_of_range_row(test::random_frame(64, 36, 35));
    for (float s : {0.0f, 0.3f, 0.5f, 1.0f, 1.6f}) {
        test::expect_close(run(frame, 0.0f, s), reference(frame, 0.0, s), 1e-5f, frame.width);
    }
    test::expect_close(run(frame, 0.5f, 0.5f), reference(frame, 0.5, 0.5), 1e-5f, frame.width);
}

// Chroma around the grey goes with s squared up to 1, with s beyond it; alpha is always 1.
TEST(FilmSaturation, ChromaScalesWithTheSquareOfTheSaturation)
{
    const test::Rgb colour = {0.7, 0.4, 0.2};
    const double grey = test::luma(colour);
    const test::Frame frame = test::frame_of({colour, {1.3, -0.2, 0.5}}, 0.3f);
    struct Case {
        float s;
        double chroma;
    };
    for (const Case& c : {Case{1.0f, 1.0}, Case{0.0f, 0.0}, Case{0.5f, 0.25}, Case{0.8f, 0.64}, Case{1.2f, 1.2}}) {
        const auto out = run(frame, 0.0f, c.s);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(out[k], grey + (colour[k] - grey) * c.chroma, 1e-6) << c.s << " channel " << k;
        }
        EXPECT_EQ(out[3], 1.0f);
        EXPECT_EQ(out[7], 1.0f);
    }
    const auto full = run(frame, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(full[4], 1.0f);
    EXPECT_FLOAT_EQ(full[5], 0.0f);
    EXPECT_FLOAT_EQ(full[6], 0.5f);
}

} // namespace
} // namespace velgrane
