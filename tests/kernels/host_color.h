#pragma once

// Host colour arithmetic and frames for the film-kernel tests: the luma and YUV weights, the
// luma replacement of the non-separable blend modes, test frames and their comparison.

#include "tests/kernels/device_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace velgrane::test {

using Rgb = std::array<double, 3>;

inline double luma(const Rgb& c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; }

inline Rgb rgb_to_yuv_n(const Rgb& c)
{
    return {luma(c), -0.14713 * c[0] - 0.28886 * c[1] + 0.436 * c[2], 0.615 * c[0] - 0.51499 * c[1] - 0.10001 * c[2]};
}

inline Rgb yuv_n_to_rgb(const Rgb& y)
{
    return {y[0] + 1.13983 * y[2], y[0] - 0.39465 * y[1] - 0.58060 * y[2], y[0] + 2.03211 * y[1]};
}

// The colour with its luma replaced, then pulled back into [0, 1] along the line to that luma.
inline Rgb set_lum(Rgb c, double l)
{
    const double d = l - luma(c);
    for (double& v : c) {
        v += d;
    }
    const double m = luma(c);
    const double n = std::min({c[0], c[1], c[2]});
    const double x = std::max({c[0], c[1], c[2]});
    if (n < 0.0) {
        for (double& v : c) {
            v = m + (v - m) * m / (m - n);
        }
    }
    if (x > 1.0) {
        for (double& v : c) {
            v = m + (v - m) * (1.0 - m) / (x - m);
        }
    }
    return c;
}

// One row of colours with the given alpha.
inline Frame frame_of(const std::vector<Rgb>& colors, float alpha = 0.25f)
{
    Frame frame{colors.size(), 1, std::vector<float>(colors.size() * 4, alpha)};
    for (std::size_t i = 0; i < colors.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            frame.rgba[4 * i + k] = static_cast<float>(colors[i][k]);
        }
    }
    return frame;
}

// Pseudo-random colours and alphas in [0, 1].
inline Frame random_frame(std::uint64_t width, std::uint64_t height, std::uint32_t seed)
{
    return Frame{width, height, random_pixels(width * height, seed)};
}

// The frame with its first row spread over [-0.5, 1.5].
inline Frame with_out_of_range_row(Frame frame)
{
    for (std::size_t i = 0; i < frame.width * 4; ++i) {
        if (i % 4 != 3) {
            frame.rgba[i] = -0.5f + 2.0f * frame.rgba[i];
        }
    }
    return frame;
}

// Every pixel's RGB through the function; alpha as it was.
inline std::vector<float> map_rgb(const Frame& frame, const std::function<Rgb(const Rgb&)>& f)
{
    std::vector<float> out(frame.rgba.size());
    for (std::size_t i = 0; i < frame.rgba.size(); i += 4) {
        const Rgb c = f({frame.rgba[i], frame.rgba[i + 1], frame.rgba[i + 2]});
        out[i] = static_cast<float>(c[0]);
        out[i + 1] = static_cast<float>(c[1]);
        out[i + 2] = static_cast<float>(c[2]);
        out[i + 3] = frame.rgba[i + 3];
    }
    return out;
}

// Fails with the worst pixel (x, y, channel and both values) when any channel differs by more
// than the tolerance.
inline void expect_close(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance,
    std::uint64_t width)
{
    ASSERT_EQ(actual.size(), expected.size());
    std::size_t worst = 0;
    float difference = 0.0f;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const float d = std::isnan(actual[i]) ? INFINITY : std::abs(actual[i] - expected[i]);
        if (d > difference) {
            difference = d;
            worst = i;
        }
    }
    const std::size_t pixel = worst / 4;
    EXPECT_LE(difference, tolerance) << "worst at (" << pixel % width << ", " << pixel / width << ") channel "
                                     << worst % 4 << ": " << actual[worst] << " instead of " << expected[worst];
}

inline void expect_alpha_of(const std::vector<float>& actual, const Frame& in)
{
    ASSERT_EQ(actual.size(), in.rgba.size());
    for (std::size_t i = 3; i < actual.size(); i += 4) {
        ASSERT_EQ(actual[i], in.rgba[i]) << "alpha of pixel " << i / 4;
    }
}

} // namespace velgrane::test
