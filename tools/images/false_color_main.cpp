// Writes the two false-colour overlays (3840 x 2160, 8-bit RGBA PNG, transparent picture area):
// the grey ramp that the false-colour pass colours into its legend, and the scale beside it.
//   velgrane_gen_false_color <folder>
// Files: falsecolor_gradient.png, falsecolor_scale.png.

#include "tools/images/mask_tools.h"
#include "tools/images/png_file.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

namespace {

const cv::Size canvas(3840, 2160);

// The bar that the false-colour pass recolours: columns 163 to 222, white at row 151 falling
// linearly to black at row 2008.
constexpr int bar_left = 163, bar_right = 222, bar_top = 151, bar_bottom = 2008;

cv::Mat gradient()
{
    cv::Mat image(canvas, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    for (int y = bar_top; y <= bar_bottom; ++y) {
        const auto grey = static_cast<unsigned char>(std::lround(255.0 * (bar_bottom - y) / (bar_bottom - bar_top)));
        image(cv::Range(y, y + 1), cv::Range(bar_left, bar_right + 1)).setTo(cv::Scalar(grey, grey, grey, 255));
    }
    return image;
}

// Coverage in [0, 1] of white text, with its ink spanning exactly rows top..bottom and ending
// at column right. The text is drawn large and reduced, which anti-aliases it evenly.
cv::Mat numeral_coverage(const std::string& text, int top, int bottom, int right)
{
    constexpr double scale = 8.0;
    constexpr int thickness = 22;
    int baseline = 0;
    const cv::Size extent = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, thickness, &baseline);
    cv::Mat big = cv::Mat::zeros(extent.height + baseline + 2 * thickness, extent.width + 2 * thickness, CV_8U);
    cv::putText(big, text, {thickness, extent.height + thickness}, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(255),
                thickness, cv::LINE_AA);
    const cv::Rect ink = cv::boundingRect(big);

    const int height = bottom - top + 1;
    const int width = static_cast<int>(std::lround(static_cast<double>(ink.width) * height / ink.height));
    cv::Mat small;
    cv::resize(big(ink), small, {width, height}, 0, 0, cv::INTER_AREA);

    cv::Mat coverage = cv::Mat::zeros(canvas, CV_32F);
    small.convertTo(coverage(cv::Rect(right - width + 1, top, width, height)), CV_32F, 1.0 / 255.0);
    return coverage;
}

// A rounded grey panel at alpha 129 at the left edge, with white numerals 109, 50 and 0 and
// ticks that meet the bar's top, middle and bottom.
cv::Mat scale()
{
    constexpr int panel_left = 0, panel_right = 162, panel_top = 105, panel_bottom = 2054;
    constexpr float corner = 24.0f;
    constexpr float panel_alpha = 129.0f / 255.0f;
    constexpr int numeral_right = 136, tick_left = 145, tick_right = 162;

    cv::Mat text = numeral_coverage("109", 148, 185, numeral_right);
    text += numeral_coverage("50", 1083, 1120, numeral_right);
    text += numeral_coverage("0", 1974, 2011, numeral_right);
    for (const auto& [top, bottom] : {std::pair{151, 160}, std::pair{1096, 1105}, std::pair{1999, 2008}})
        text(cv::Range(top, bottom + 1), cv::Range(tick_left, tick_right + 1)).setTo(1.0f);

    cv::Mat image(canvas, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    for (int y = 0; y < canvas.height; ++y) {
        const float* ink = text.ptr<float>(y);
        cv::Vec4b* row = image.ptr<cv::Vec4b>(y);
        for (int x = 0; x <= panel_right + 1; ++x) {
            // Pixel coverage of the panel from its signed distance: a one-pixel soft edge.
            const float d = velgrane::images::rounded_rect_distance(
                static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, panel_left, panel_top,
                panel_right + 1, panel_bottom + 1, corner);
            const float panel = std::clamp(0.5f - d, 0.0f, 1.0f) * panel_alpha;
            const float white = std::min(ink[x], 1.0f);
            // White ink over the grey panel ("over" compositing).
            const float alpha = white + panel * (1.0f - white);
            if (alpha <= 0.0f)
                continue;
            const float value = (255.0f * white + 127.0f * panel * (1.0f - white)) / alpha;
            const auto v = static_cast<unsigned char>(std::lround(value));
            row[x] = cv::Vec4b(v, v, v, static_cast<unsigned char>(std::lround(alpha * 255.0f)));
        }
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    try {
        velgrane::images::write_png(folder + "/falsecolor_gradient.png", gradient());
        velgrane::images::write_png(folder + "/falsecolor_scale.png", scale());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
}
