/*
 * Turns random draws into smooth fields and measures how much of a mask is lit.
 */
#include "tools/images/mask_tools.h"

#include <opencv2/imgproc.hpp>

namespace velgrane::images {

cv::Mat smooth_field(Draws& draws, cv::Size size, cv::Size grid)
{
    cv::Mat coarse(grid, CV_32F);
    for (int y = 0; y < grid.height; ++y)
        for (int x = 0; x < grid.width; ++x)
            coarse.at<float>(y, x) = static_cast<float>(draws.unit());
    cv::Mat field;
    cv::resize(coarse, field, size, 0, 0, cv::INTER_CUBIC);
    // Cubic interpolation can overshoot the grid values it passes between, so the field is clamped
    // back to [0, 1].
    cv::min(cv::max(field, 0.0), 1.0, field);
    return field;
}

double lit_fraction(const cv::Mat& mask, int threshold)
{
    return static_cast<double>(cv::countNonZero(mask > threshold)) / static_cast<double>(mask.total());
}

} // namespace velgrane::images
