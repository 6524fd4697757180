// Writes the film-gate frames and perforation strips (8-bit RGBA PNG).
//   velgrane_gen_gates shape <format> <neat_normal|neat_sharp|neat_rounded|empty> <folder>
//   velgrane_gen_gates perforations <format> <folder>
// Files are named "<format>_<layer>_NN.png", layers as above plus perforations_a and _b.

#include "gpu/core/string_hash.h"
#include "tools/images/draws.h"
#include "tools/images/gate_formats.h"
#include "tools/images/mask_tools.h"
#include "tools/images/png_file.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

using velgrane::images::Draws;
using velgrane::images::GateFormat;

constexpr int variants = 10;

const GateFormat& find_format(const std::string& part)
{
    for (const GateFormat& format : velgrane::images::gate_formats())
        if (part == format.part)
            return format;
    throw std::runtime_error("unknown gate format \"" + part + "\"");
}

// Corner radius of the picture window per shape, and how far it may vary between variants.
struct Corner {
    double radius;
    double spread;
};

Corner corner_of(const std::string& shape)
{
    if (shape == "neat_sharp")
        return {30.0, 4.0};
    if (shape == "neat_normal")
        return {90.0, 6.0};
    if (shape == "neat_rounded")
        return {260.0, 30.0};
    throw std::runtime_error("unknown gate shape \"" + shape + "\"");
}

std::uint64_t family_of(const GateFormat& format, const std::string& layer)
{
    return velgrane::hash::fnv1a(std::string(format.part) + "_" + layer);
}

// Opaque black gate around a transparent window. The window's edge is a smooth step about six
// pixels wide, pushed in and out by a slow random field so that the variants of one shape
// differ slightly along the edge, as the filed edges of a real gate do.
cv::Mat gate_frame(const GateFormat& format, Corner corner, std::uint64_t seed)
{
    Draws draws(seed);
    const float radius = static_cast<float>(corner.radius + draws.uniform(-corner.spread, corner.spread));
    const cv::Size size(format.width, format.height);
    const cv::Mat wobble = velgrane::images::smooth_field(draws, size, {format.width / 40, format.height / 40});
    const float amplitude = static_cast<float>(draws.uniform(1.2, 2.0));

    cv::Mat image(size, CV_8UC4);
    for (int y = 0; y < format.height; ++y) {
        const float* noise = wobble.ptr<float>(y);
        cv::Vec4b* row = image.ptr<cv::Vec4b>(y);
        for (int x = 0; x < format.width; ++x) {
            const float d = velgrane::images::rounded_rect_distance(
                                static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f,
                                static_cast<float>(format.x0), static_cast<float>(format.y0),
                                static_cast<float>(format.x1), static_cast<float>(format.y1), radius) +
                            amplitude * (2.0f * noise[x] - 1.0f);
            const float alpha = velgrane::images::smoothstep(-3.0f, 3.0f, d);
            row[x] = cv::Vec4b(0, 0, 0, static_cast<unsigned char>(alpha * 255.0f + 0.5f));
        }
    }
    return image;
}

// Alpha of a perforation strip: opaque holes with a soft fringe on a transparent strip. A hole
// that reaches past an end of the strip continues at the other end (the frame line cuts it).
cv::Mat perforation_alpha(const GateFormat& format, std::uint64_t seed)
{
    Draws draws(seed);
    const cv::Size size(format.strip_width, format.height);
    const cv::Mat jitter = velgrane::images::smooth_field(draws, size, {std::max(2, format.strip_width / 24), format.height / 24});
    const float fringe = static_cast<float>(draws.uniform(1.2, 1.8));
    const float band = static_cast<float>(format.band_right - format.band_left + 1);
    const float radius = 0.12f * band;

    cv::Mat alpha(size, CV_8U);
    for (int y = 0; y < format.height; ++y) {
        const float* noise = jitter.ptr<float>(y);
        unsigned char* row = alpha.ptr<unsigned char>(y);
        for (int x = 0; x < format.strip_width; ++x) {
            float d = 1e9f;
            for (const auto& hole : format.holes)
                for (int shift : {-format.height, 0, format.height})
                    d = std::min(d, velgrane::images::rounded_rect_distance(
                                        static_cast<float>(x) + 0.5f, static_cast<float>(y + shift) + 0.5f,
                                        static_cast<float>(format.band_left), static_cast<float>(hole.top),
                                        static_cast<float>(format.band_right + 1), static_cast<float>(hole.bottom + 1),
                                        radius));
            d += 0.8f * (2.0f * noise[x] - 1.0f);
            const float a = 1.0f - velgrane::images::smoothstep(-fringe, fringe, d);
            row[x] = static_cast<unsigned char>(a * 255.0f + 0.5f);
        }
    }
    return alpha;
}

cv::Mat with_colour(const cv::Mat& alpha, unsigned char value)
{
    cv::Mat image(alpha.size(), CV_8UC4, cv::Scalar(value, value, value, 0));
    cv::insertChannel(alpha, image, 3);
    return image;
}

void write_shape(const GateFormat& format, const std::string& shape, const std::string& folder)
{
    const std::string stem = std::string(format.part) + "_" + shape;
    if (shape == "empty") {
        // Gate switched off: one fully transparent image.
        const cv::Mat image(format.height, format.width, CV_8UC4, cv::Scalar(255, 255, 255, 0));
        velgrane::images::write_png(velgrane::images::numbered_path(folder, stem, 0, 2), image);
        return;
    }
    const Corner corner = corner_of(shape);
    const std::uint64_t family = family_of(format, shape);
    for (int i = 0; i < variants; ++i)
        velgrane::images::write_png(velgrane::images::numbered_path(folder, stem, i, 2),
                                    gate_frame(format, corner, velgrane::images::image_seed(family, i)));
}

void write_perforations(const GateFormat& format, const std::string& folder)
{
    if (format.strip_width == 0)
        throw std::runtime_error(std::string(format.part) + " shows the strips of another format");
    const std::uint64_t family = family_of(format, "perforations");
    const std::string stem = std::string(format.part) + "_perforations_";
    for (int i = 0; i < variants; ++i) {
        // Sets A and B share each variant's alpha: only the colour of the holes differs.
        const cv::Mat alpha = perforation_alpha(format, velgrane::images::image_seed(family, i));
        velgrane::images::write_png(velgrane::images::numbered_path(folder, stem + "a", i, 2), with_colour(alpha, 0));
        velgrane::images::write_png(velgrane::images::numbered_path(folder, stem + "b", i, 2), with_colour(alpha, 255));
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "shape" && argc == 5) || (mode == "perforations" && argc == 4))) {
        std::fprintf(stderr, "usage: %s shape <format> <shape> <folder>\n       %s perforations <format> <folder>\n",
                     argv[0], argv[0]);
        return 2;
    }
    try {
        const GateFormat& format = find_format(argv[2]);
        if (mode == "shape")
            write_shape(format, argv[3], argv[4]);
        else
            write_perforations(format, argv[3]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
}
