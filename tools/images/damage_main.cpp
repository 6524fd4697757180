// Writes the film-damage masks: grey shapes on black, one PNG (8-bit RGB) per image.
//   velgrane_gen_damage <dust|hairs|scratches> <folder>
// Images are named "<set>_NNNN.png" in set order.

#include "gpu/core/string_hash.h"
#include "tools/images/draws.h"
#include "tools/images/mask_tools.h"
#include "tools/images/png_file.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using velgrane::images::Draws;

struct Group {
    int width;
    int height;
    int count;
};

struct DamageSet {
    const char* name;
    std::vector<Group> groups;
    double min_lit; // accepted range of the lit fraction
    double max_lit;
};

const std::vector<DamageSet>& damage_sets()
{
    static const std::vector<DamageSet> sets{
        {"dust", {{128, 128, 200}, {16, 16, 200}, {32, 32, 200}, {64, 64, 200}}, 0.02, 0.51},
        {"hairs", {{128, 128, 200}, {256, 256, 200}, {64, 64, 200}}, 0.01, 0.22},
        {"scratches", {{256, 1024, 50}, {64, 128, 50}, {128, 256, 50}, {128, 512, 50}}, 0.01, 0.08},
    };
    return sets;
}

// Shapes are drawn this many times larger and then reduced, which gives soft, anti-aliased
// edges on every image size.
constexpr int supersample = 4;

// One shape drawn at the supersampled size, white on black. `weight` scales what decides the
// lit area (blob size, strand or line thickness), so a caller can steer the lit fraction.
using ShapeDrawer = void (*)(cv::Mat& canvas, Draws& draws, double weight);

cv::Point2d polar(double length, double degrees)
{
    const double radians = degrees * std::numbers::pi / 180.0;
    return {length * std::cos(radians), length * std::sin(radians)};
}

cv::Point fixed_point(cv::Point2d p)
{
    return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
}

void draw_dust(cv::Mat& canvas, Draws& draws, double weight)
{
    const double size = canvas.cols;
    const cv::Point2d centre(size * draws.uniform(0.45, 0.55), size * draws.uniform(0.45, 0.55));
    const double reach = 0.3 * size * weight;
    if (draws.chance(0.25)) {
        // A short fibre: a few bent segments.
        const int segments = static_cast<int>(draws.between(2, 5));
        const double step = reach * 1.6 / segments;
        const int thickness = std::max(supersample, static_cast<int>(size * draws.uniform(0.04, 0.08) * weight));
        double heading = draws.uniform(0.0, 360.0);
        cv::Point2d p = centre - polar(reach * 0.6, heading);
        for (int i = 0; i < segments; ++i) {
            const cv::Point2d q = p + polar(step, heading);
            cv::line(canvas, fixed_point(p), fixed_point(q), cv::Scalar(255), thickness, cv::LINE_8);
            p = q;
            heading += draws.uniform(-60.0, 60.0);
        }
        return;
    }
    // A speck or blob: a few overlapping ellipses around the centre.
    const int parts = static_cast<int>(draws.between(1, 4));
    for (int i = 0; i < parts; ++i) {
        const cv::Point2d offset = i == 0 ? cv::Point2d() : polar(reach * draws.uniform(0.1, 0.5), draws.uniform(0.0, 360.0));
        const double a = reach * draws.uniform(0.3, 0.75);
        const double b = a * draws.uniform(0.45, 1.0);
        cv::ellipse(canvas, fixed_point(centre + offset), cv::Size(static_cast<int>(a), static_cast<int>(b)),
                    draws.uniform(0.0, 180.0), 0.0, 360.0, cv::Scalar(255), cv::FILLED, cv::LINE_8);
    }
}

void draw_hair(cv::Mat& canvas, Draws& draws, double weight)
{
    const double size = canvas.cols;
    const double margin = size * 0.06;
    const double thickness = std::max(1.0, size * draws.uniform(0.012, 0.03) * weight);
    // A strand enters near one side and wanders across with slowly changing curvature; some
    // curl into a hook.
    double heading = draws.uniform(0.0, 360.0);
    cv::Point2d p = cv::Point2d(size / 2, size / 2) - polar(size * draws.uniform(0.3, 0.42), heading);
    heading += draws.uniform(-30.0, 30.0);
    const double length = size * draws.uniform(0.7, 1.3);
    const double step = size / 200.0;
    double curvature = draws.uniform(-0.6, 0.6);
    const bool hooked = draws.chance(0.2);
    const int steps = static_cast<int>(length / step);
    std::vector<cv::Point> points;
    for (int i = 0; i < steps; ++i) {
        points.push_back(fixed_point(p));
        curvature += draws.uniform(-0.15, 0.15);
        curvature = std::clamp(curvature, -1.2, 1.2);
        double turn = curvature;
        if (hooked && i > steps * 3 / 4)
            turn += 3.0;
        heading += turn;
        cv::Point2d q = p + polar(step, heading);
        // Turn back from the margin instead of leaving the frame.
        if (q.x < margin || q.x > size - margin || q.y < margin || q.y > size - margin) {
            heading += 180.0;
            q = p + polar(step, heading);
        }
        p = q;
    }
    cv::polylines(canvas, points, false, cv::Scalar(255), static_cast<int>(std::lround(thickness)), cv::LINE_8);
}

void draw_scratch(cv::Mat& canvas, Draws& draws, double weight)
{
    const double width = canvas.cols, height = canvas.rows;
    const double extent = draws.uniform(0.81, 0.88);
    const double top = height * (1.0 - extent) / 2.0 + height * draws.uniform(-0.02, 0.02);
    const double bottom = top + height * extent;
    const double line = std::max(1.0, width * draws.uniform(0.015, 0.05) * weight);
    const double amplitude = width * draws.uniform(0.0, 0.03);
    const double waves = draws.uniform(0.3, 2.5);
    const double phase = draws.uniform(0.0, 2.0 * std::numbers::pi);
    const double drift = width * draws.uniform(-0.01, 0.01);
    const bool broken = draws.chance(0.3);
    const double dash = height * draws.uniform(0.01, 0.05);
    const double gap = dash * draws.uniform(0.3, 1.2);

    double y = top;
    while (y < bottom) {
        const double segment_end = broken ? std::min(bottom, y + dash) : bottom;
        for (double t = y; t < segment_end; t += supersample) {
            const double u = (t - top) / (bottom - top);
            const double x = width / 2 + drift * (u - 0.5) + amplitude * std::sin(phase + 2.0 * std::numbers::pi * waves * u);
            cv::line(canvas, fixed_point({x, t}), fixed_point({x, std::min(t + supersample, segment_end)}),
                     cv::Scalar(255), static_cast<int>(std::lround(line)), cv::LINE_8);
        }
        y = segment_end + (broken ? gap : 0.0);
    }
}

ShapeDrawer drawer_of(const std::string& set)
{
    if (set == "dust")
        return draw_dust;
    if (set == "hairs")
        return draw_hair;
    return draw_scratch;
}

// Draws the shape, reduces it to the image size, softens it and varies its brightness.
cv::Mat render(const std::string& set, std::uint64_t seed, cv::Size size, double weight, double peak)
{
    Draws draws(seed);
    cv::Mat canvas = cv::Mat::zeros(size.height * supersample, size.width * supersample, CV_8U);
    drawer_of(set)(canvas, draws, weight);

    cv::Mat mask;
    cv::resize(canvas, mask, size, 0, 0, cv::INTER_AREA);
    mask.convertTo(mask, CV_32F, 1.0 / 255.0);
    const double sigma = std::max(0.4, size.width / 48.0);
    cv::GaussianBlur(mask, mask, cv::Size(), sigma);

    // Uneven density: dust clumps, hairs and scratches fade in and out along their length.
    const cv::Size grid(std::max(2, size.width / 12), std::max(2, size.height / 12));
    const cv::Mat density = velgrane::images::smooth_field(draws, size, grid);
    mask = mask.mul(0.65 + 0.35 * density);

    double top = 0.0;
    cv::minMaxLoc(mask, nullptr, &top);
    cv::Mat grey;
    mask.convertTo(grey, CV_8U, top > 0.0 ? peak / top : 0.0);

    return grey;
}

// True when the shape keeps clear of the image's border: a ring of a thirty-second of the
// smaller side (at least one pixel) holds no lit pixel.
bool clear_of_border(const cv::Mat& grey)
{
    const int ring = std::max(1, std::min(grey.cols, grey.rows) / 32);
    cv::Mat inside = cv::Mat::zeros(grey.size(), CV_8U);
    inside(cv::Rect(ring, ring, grey.cols - 2 * ring, grey.rows - 2 * ring)).setTo(255);
    return cv::countNonZero((grey > 16) & ~inside) == 0;
}

// How much of the image a shape of this set should light, drawn per image.
double target_fraction(const std::string& set, Draws& draws)
{
    if (set == "dust")
        return draws.chance(0.8) ? draws.uniform(0.10, 0.25) : draws.uniform(0.03, 0.45);
    if (set == "hairs")
        return draws.uniform(0.015, 0.15);
    return draws.uniform(0.015, 0.06);
}

// One image: the shape's weight is adjusted until the lit fraction comes near the drawn target,
// and a fresh shape is drawn when it cannot be brought inside the set's range.
cv::Mat make_image(const DamageSet& set, cv::Size size, std::uint64_t seed)
{
    for (std::uint64_t attempt = 0;; ++attempt) {
        Draws draws(velgrane::images::image_seed(seed, attempt));
        const std::uint64_t shape_seed = draws.next();
        const double target = target_fraction(set.name, draws);
        const double peak = draws.uniform(230.0, 255.0);
        double weight = 1.0;
        cv::Mat best;
        double best_error = 1e9;
        for (int round = 0; round < 6; ++round) {
            cv::Mat grey = render(set.name, shape_seed, size, weight, peak);
            const double lit = velgrane::images::lit_fraction(grey);
            const double error = std::abs(lit - target);
            if (lit >= set.min_lit && lit <= set.max_lit && error < best_error && clear_of_border(grey)) {
                best = grey;
                best_error = error;
            }
            if (lit <= 0.0)
                weight *= 2.0;
            else
                weight *= std::clamp(std::pow(target / lit, 0.7), 0.5, 2.0);
            weight = std::clamp(weight, 0.25, 3.0);
        }
        if (!best.empty()) {
            // The faint rim of a soft edge may reach the border; the outer rows and columns
            // are black all the same.
            best.row(0).setTo(0);
            best.row(best.rows - 1).setTo(0);
            best.col(0).setTo(0);
            best.col(best.cols - 1).setTo(0);
            cv::Mat rgb;
            cv::cvtColor(best, rgb, cv::COLOR_GRAY2BGR);
            return rgb;
        }
        if (attempt > 100)
            throw std::runtime_error(std::string(set.name) + ": no shape fits the lit range");
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <dust|hairs|scratches> <folder>\n", argv[0]);
        return 2;
    }
    const std::string name = argv[1];
    const std::string folder = argv[2];
    try {
        for (const DamageSet& set : damage_sets()) {
            if (name != set.name)
                continue;
            const std::uint64_t family = velgrane::hash::fnv1a(set.name);
            int index = 0;
            for (const Group& group : set.groups)
                for (int i = 0; i < group.count; ++i, ++index)
                    velgrane::images::write_png(velgrane::images::numbered_path(folder, set.name, index, 4),
                                                make_image(set, {group.width, group.height},
                                                           velgrane::images::image_seed(family, index)));
            return 0;
        }
        std::fprintf(stderr, "%s: unknown damage set \"%s\"\n", argv[0], name.c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
}
