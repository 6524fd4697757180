#pragma once

#include <vector>

namespace velgrane {

// The weight shapes of the blurs, each normalised to a sum of 1.

// length taps of exp(-0.5 ((k - length / 2) / sigma)^2).
std::vector<float> gaussian_weights(int length, float sigma);

// The quadratic B-spline of the given radius, sampled at whole taps over a half-width that
// grows with the radius; a radius of 0 gives the single weight 1.
std::vector<float> bspline_weights(float radius);

} // namespace velgrane
