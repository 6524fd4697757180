/*
 * Samples a Gaussian or a quadratic B-spline at whole taps and divides the taps by their sum, so
 * that blurring with them keeps a flat area at its value.
 */
#include "gpu/blur_weights.h"

#include <cmath>
#include <numeric>

namespace velgrane {

namespace {

void normalise(std::vector<float>& weights)
{
    const float sum = std::accumulate(weights.begin(), weights.end(), 0.0f);
    for (float& w : weights) {
        w /= sum;
    }
}

float quadratic_bspline(float e)
{
    if (e <= -1.5f || e >= 1.5f) {
        return 0.0f;
    }
    if (e < -0.5f) {
        return (e + 1.5f) * (e + 1.5f) / 2.0f;
    }
    if (e <= 0.5f) {
        return 0.75f - e * e;
    }
    return (e - 1.5f) * (e - 1.5f) / 2.0f;
}

} // namespace

std::vector<float> gaussian_weights(int length, float sigma)
{
    std::vector<float> weights(static_cast<std::size_t>(length));
    // An even length is off centre: 4 taps sit at offsets -2, -1, 0 and 1.
    const int half = length / 2;
    for (int k = 0; k < length; ++k) {
        const float d = static_cast<float>(k - half) / sigma;
        weights[static_cast<std::size_t>(k)] = std::exp(-0.5f * d * d);
    }
    normalise(weights);
    return weights;
}

std::vector<float> bspline_weights(float radius)
{
    // Radius 0 would divide by zero below.
    if (radius == 0.0f) {
        return {1.0f};
    }
    // The half-width n is always odd: radius 4 gives a = 6, b = 3, n = 7, hence 15 taps.
    const int a = static_cast<int>(std::ceil(1.5f * radius));
    const int k = a < 5 ? 4 : a;
    const int b = (k + 1) / 2;
    const int n = b % 2 == 0 ? b + 5 : b + 4;
    std::vector<float> weights;
    weights.reserve(static_cast<std::size_t>(2 * n + 1));
    for (int d = -n; d <= n; ++d) {
        weights.push_back(quadratic_bspline(static_cast<float>(d) / radius));
    }
    normalise(weights);
    return weights;
}

} // namespace velgrane
