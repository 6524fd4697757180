#pragma once

// Host references of the device's image reads, for comparing kernels with the formulas they
// implement: nearest reads clamped to the edge, the -0.1 filters of the resizer and the
// device sampler's normalised, mirrored-repeat bilinear read.

#include <array>
#include <cstddef>
#include <vector>

namespace velgrane::test {

using Rgba = std::array<float, 4>;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;

    Image() = default;
    Image(int w, int h, std::vector<float> values) : width(w), height(h), rgba(std::move(values)) {}
    Image(int w, int h, Rgba fill);

    Rgba at(int x, int y) const;  // clamped to the edge
    void set(int x, int y, const Rgba& value);
};

Rgba bilinear(const Image& image, float x, float y);
Rgba bicubic(const Image& image, float x, float y);
Rgba smooth_bicubic(const Image& image, float x, float y);
Rgba box_average(const Image& image, float x, float y);
// The sampler's read at normalised coordinates (u, v).
Rgba sampler_linear(const Image& image, float u, float v);

// x / (size - 1), 0 for an axis one texel long.
float edge_ratio(int index, int size);

// The resizer of an interpolation mode 0..3 into width x height.
Image resample(const Image& source, int width, int height, int mode);

// Largest absolute difference over every channel; infinity when the sizes differ.
float max_difference(const std::vector<float>& a, const std::vector<float>& b);

// The value rounded to half precision and back, as a half-float image stores it.
float to_half(float value);
// One step of half precision at the magnitude of the value (the subnormal step below 2^-14).
float half_step(float value);

} // namespace velgrane::test
