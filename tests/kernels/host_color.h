#pragma once

// Host colour arithmetic and frames for the film-kernel suites: the luma and YUV weights, the
// luma replacement of the non-separable blend modes, and small frames to run on.

#include "tests/kernels/support/film_kernel_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>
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

inline Rgb rgb_at(const Image& image, std::size_t pixel)
{
    return {image.rgba[4 * pixel], image.rgba[4 * pixel + 1], image.rgba[4 * pixel + 2]};
}

// One row of colours with the given alpha.
inline Image frame_of(const std::vector<Rgb>& colors, float alpha = 0.25f)
{
    Image frame{colors.size(), 1, std::vector<float>(colors.size() * 4, alpha)};
    for (std::size_t i = 0; i < colors.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            frame.rgba[4 * i + k] = static_cast<float>(colors[i][k]);
        }
    }
    return frame;
}

// The frame with its first row spread over [-0.5, 1.5].
inline Image with_out_of_range_row(Image frame)
{
    for (std::size_t i = 0; i < frame.width * 4; ++i) {
        if (i % 4 != 3) {
            frame.rgba[i] = -0.5f + 2.0f * frame.rgba[i];
        }
    }
    return frame;
}

// Every pixel's RGB through the formula; alpha as it was.
inline Image map_rgb(const Image& frame, const std::function<Rgb(const Rgb&)>& formula)
{
    Image out = frame;
    for (std::size_t i = 0; i < frame.width * frame.height; ++i) {
        const Rgb c = formula(rgb_at(frame, i));
        for (int k = 0; k < 3; ++k) {
            out.rgba[4 * i + k] = static_cast<float>(c[k]);
        }
    }
    return out;
}

inline ::testing::AssertionResult alpha_of(const Image& actual, const Image& in)
{
    if (actual.rgba.size() != in.rgba.size()) {
        return ::testing::AssertionFailure() << "sizes differ";
    }
    for (std::size_t i = 3; i < actual.rgba.size(); i += 4) {
        if (actual.rgba[i] != in.rgba[i]) {
            return ::testing::AssertionFailure()
                << "alpha of pixel " << i / 4 << " is " << actual.rgba[i] << " instead of " << in.rgba[i];
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace velgrane::test
