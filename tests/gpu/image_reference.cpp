/*
 * Computes on the host what the device's filters should return, so that tests can compare kernels
 * with plain formulas. The point filters take a position in source texels, except sampler_linear,
 * which takes normalised coordinates; resample calls one of them for each output texel. The two
 * cubic filters share one weighting routine and differ in how a tap is read. The comparison
 * helpers at the end supply the error measure and half-float rounding.
 */
#include "tests/gpu/image_reference.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velgrane::test {

namespace {

// Rgba is an alias of std::array, so argument-dependent lookup does not search this namespace.
// These operators have to stay declared ahead of the cubic template, which uses them on values of
// a dependent type.
Rgba operator*(const Rgba& a, float w) { return {a[0] * w, a[1] * w, a[2] * w, a[3] * w}; }
Rgba operator+(const Rgba& a, const Rgba& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; }

Rgba mix(const Rgba& a, const Rgba& b, float t) { return a + (b + a * -1.0f) * t; }

// Weights of the texels at offsets -1, 0, 1 and 2 for a fraction a. They add up to one, but at a =
// 0 they are 1/6, 4/6, 1/6 and 0, so the filter smooths even on a texel.
std::array<float, 4> bspline(float a)
{
    return {(1.0f / 6.0f) * (a * (a * (-a + 3.0f) - 3.0f) + 1.0f),
        (1.0f / 6.0f) * (a * a * (3.0f * a - 6.0f) + 4.0f),
        (1.0f / 6.0f) * (a * (a * (-3.0f * a + 3.0f) + 3.0f) + 1.0f), (1.0f / 6.0f) * (a * a * a)};
}

template <typename Tap>
Rgba cubic(float x, float y, Tap tap)
{
    // The shift makes whole positions fall between texels: x = 3 becomes 2.9, so i is 2, the
    // fraction 0.9 and the taps 1 to 4. At x = 0 the taps start at -2, so tap must accept
    // positions outside the image.
    const float px = x - 0.1f;
    const float py = y - 0.1f;
    const int i = static_cast<int>(std::floor(px));
    const int j = static_cast<int>(std::floor(py));
    const auto wx = bspline(px - std::floor(px));
    const auto wy = bspline(py - std::floor(py));
    Rgba sum{};
    for (int dy = -1; dy <= 2; ++dy) {
        Rgba row{};
        for (int dx = -1; dx <= 2; ++dx) {
            row = row + tap(i + dx, j + dy) * wx[static_cast<std::size_t>(dx + 1)];
        }
        sum = sum + row * wy[static_cast<std::size_t>(dy + 1)];
    }
    return sum;
}

// Mirrored repeat of a normalised coordinate, then the texel pair and weight of a linear read.
void linear_taps(float s, int size, int& i0, int& i1, float& a)
{
    // Folds the coordinate into 0 to 1 with period 2: 1.25 becomes 0.75 and -0.25 becomes 0.25.
    // With size 4, 0.5 then gives u = 1.5, an even mix of texels 1 and 2.
    const float mirrored = std::fabs(s - 2.0f * std::rint(0.5f * s));
    const float u = mirrored * static_cast<float>(size) - 0.5f;
    const float base = std::floor(u);
    a = u - base;
    i0 = std::clamp(static_cast<int>(base), 0, size - 1);
    i1 = std::clamp(static_cast<int>(base) + 1, 0, size - 1);
}

} // namespace

Image::Image(int w, int h, Rgba fill) : width(w), height(h), rgba(static_cast<std::size_t>(w * h) * 4)
{
    for (int i = 0; i < w * h; ++i) {
        std::copy(fill.begin(), fill.end(), rgba.begin() + i * 4);
    }
}

Rgba Image::at(int x, int y) const
{
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const auto p = rgba.begin() + (static_cast<std::ptrdiff_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Does not clamp as at does, so the position must lie inside the image.
void Image::set(int x, int y, const Rgba& value)
{
    std::copy(value.begin(), value.end(), rgba.begin() + (static_cast<std::ptrdiff_t>(y) * width + x) * 4);
}

float edge_ratio(int index, int size)
{
    return size > 1 ? static_cast<float>(index) / static_cast<float>(size - 1) : 0.0f;
}

// Position 2 becomes 1.9 and mixes a tenth of texel 1 with nine tenths of texel 2. At 0 both taps
// clamp to texel 0.
Rgba bilinear(const Image& image, float x, float y)
{
    const float px = x - 0.1f;
    const float py = y - 0.1f;
    const int i = static_cast<int>(std::floor(px));
    const int j = static_cast<int>(std::floor(py));
    const float fx = px - std::floor(px);
    const float fy = py - std::floor(py);
    return mix(mix(image.at(i, j), image.at(i + 1, j), fx), mix(image.at(i, j + 1), image.at(i + 1, j + 1), fx), fy);
}

Rgba bicubic(const Image& image, float x, float y)
{
    return cubic(x, y, [&](int tx, int ty) { return image.at(tx, ty); });
}

Rgba sampler_linear(const Image& image, float u, float v)
{
    int i0, i1, j0, j1;
    float a, b;
    linear_taps(u, image.width, i0, i1, a);
    linear_taps(v, image.height, j0, j1, b);
    return mix(mix(image.at(i0, j0), image.at(i1, j0), a), mix(image.at(i0, j1), image.at(i1, j1), a), b);
}

// Each tap is itself a linear read. In a width of 5, tap 1 has coordinate 0.25 and mixes texels 0
// and 1 with weights 0.25 and 0.75.
Rgba smooth_bicubic(const Image& image, float x, float y)
{
    return cubic(x, y, [&](int tx, int ty) {
        return sampler_linear(image, edge_ratio(tx, image.width), edge_ratio(ty, image.height));
    });
}

// Averages the 3 by 3 block around the shifted position and sets alpha to 1, whatever the source
// holds.
Rgba box_average(const Image& image, float x, float y)
{
    const int i = static_cast<int>(std::floor(x - 0.1f));
    const int j = static_cast<int>(std::floor(y - 0.1f));
    Rgba sum{};
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            sum = sum + image.at(i + dx, j + dy);
        }
    }
    return {sum[0] / 9.0f, sum[1] / 9.0f, sum[2] / 9.0f, 1.0f};
}

Image resample(const Image& source, int width, int height, int mode)
{
    Image out(width, height, Rgba{});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Maps the first and last texels onto each other: from 5 wide to 3, output 1 reads
            // position 2.
            const float u = edge_ratio(x, width) * static_cast<float>(source.width - 1);
            const float v = edge_ratio(y, height) * static_cast<float>(source.height - 1);
            switch (mode) {
            case 1: out.set(x, y, bicubic(source, u, v)); break;
            case 2: out.set(x, y, smooth_bicubic(source, u, v)); break;
            case 3: out.set(x, y, box_average(source, u, v)); break;
            default: out.set(x, y, bilinear(source, u, v)); break;
            }
        }
    }
    return out;
}

float max_difference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size()) {
        return std::numeric_limits<float>::infinity();
    }
    float worst = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const float d = std::fabs(a[i] - b[i]);
        // std::max(worst, d) would keep worst when d is NaN and so hide it; infinity fails any
        // finite tolerance.
        worst = std::isnan(d) ? std::numeric_limits<float>::infinity() : std::max(worst, d);
    }
    return worst;
}

float to_half(float value) { return static_cast<float>(static_cast<_Float16>(value)); }

float half_step(float value)
{
    const float a = std::fabs(value);
    // Below 2^-14 the step is fixed, which also keeps zero away from ilogb. At 1.0 the step is
    // 2^-10.
    return a < 6.103515625e-05f ? 5.9604645e-08f : std::ldexp(1.0f, std::ilogb(a) - 10);
}

} // namespace velgrane::test
