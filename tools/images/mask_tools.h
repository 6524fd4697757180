#pragma once

#include "tools/images/draws.h"

#include <opencv2/core.hpp>

#include <cmath>

namespace velgrane::images {

// Smooth random field in [0, 1]: a coarse grid of random values enlarged with cubic
// interpolation, so that neighbouring pixels vary together.
cv::Mat smooth_field(Draws& draws, cv::Size size, cv::Size grid);

// Fraction of pixels of an 8-bit single-channel mask that are brighter than the threshold.
double lit_fraction(const cv::Mat& mask, int threshold = 16);

// Hermite step from 0 at edge0 to 1 at edge1.
inline float smoothstep(float edge0, float edge1, float x)
{
    float t = (x - edge0) / (edge1 - edge0);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return t * t * (3.0f - 2.0f * t);
}

// Signed distance from (x, y) to the edge of a rectangle with rounded corners: negative inside.
// The rectangle spans [x0, x1] x [y0, y1]; radius is the corner radius.
inline float rounded_rect_distance(float x, float y, float x0, float y0, float x1, float y1, float radius)
{
    const float cx = 0.5f * (x0 + x1), cy = 0.5f * (y0 + y1);
    const float qx = (x > cx ? x - cx : cx - x) - (0.5f * (x1 - x0) - radius);
    const float qy = (y > cy ? y - cy : cy - y) - (0.5f * (y1 - y0) - radius);
    const float ox = qx > 0.0f ? qx : 0.0f, oy = qy > 0.0f ? qy : 0.0f;
    const float inner = qx > qy ? qx : qy;
    return std::sqrt(ox * ox + oy * oy) + (inner < 0.0f ? inner : 0.0f) - radius;
}

} // namespace velgrane::images
