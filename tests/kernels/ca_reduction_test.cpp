// Chromatic-aberration reduction: the working size, what leaves a frame unchanged, and a colour
// fringe along a bright edge taking the chroma of its neighbourhood while its lightness stays.

#include "gpu/device_cache.h"
#include "gpu/fast_blur.h"
#include "gpu/function.h"
#include "gpu/intermediate_format.h"
#include "gpu/memory_holder.h"
#include "gpu/texture_holder.h"
#include "kernels/ca_reduction.h"
#include "kernels/film_kernel.h"
#include "kernels/texel_lanes.h"
#include "tests/gpu/support/pool_reuse.h"
#include "tests/gpu/support/queue_gate.h"
#include "tests/kernels/support/film_kernel_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace velgrane {
namespace {

using test::Image;
using test::Rgba;

// CIE L*a*b* of an sRGB colour (D65, Y scaled to 100), written from the standard.
std::array<double, 3> host_lab(const Rgba& c)
{
    auto linear = [](double v) { return v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92; };
    const double r = linear(c[0]);
    const double g = linear(c[1]);
    const double b = linear(c[2]);
    const double x = (41.24 * r + 35.76 * g + 18.05 * b) / 95.047;
    const double y = (21.26 * r + 71.52 * g + 7.22 * b) / 100.0;
    const double z = (1.93 * r + 11.92 * g + 95.05 * b) / 108.883;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

Rgba host_rgb_from_lab(double l, double a, double b, double alpha)
{
    const double fy = (l + 16.0) / 116.0;
    const double fx = a / 500.0 + fy;
    const double fz = fy - b / 200.0;
    auto inverse = [](double f) { return f * f * f > 0.008856 ? f * f * f : (f - 16.0 / 116.0) / 7.787; };
    const double x = inverse(fx) * 95.047 / 100.0;
    const double y = inverse(fy) * 100.0 / 100.0;
    const double z = inverse(fz) * 108.883 / 100.0;
    auto encode = [](double c) {
        const double v = c > 0.0031308 ? 1.055 * std::pow(c, 1.0 / 2.4) - 0.055 : 12.92 * c;
        return static_cast<float>(std::clamp(v, 0.0, 1.0));
    };
    return {encode(3.2406 * x - 1.5372 * y - 0.4986 * z), encode(-0.9689 * x + 1.8758 * y + 0.0415 * z),
        encode(0.0557 * x - 0.2040 * y + 1.0570 * z), static_cast<float>(alpha)};
}

double host_smoothstep(double e0, double e1, double x)
{
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Hue, saturation and value by the K-vector formulas, and back.
std::array<double, 3> host_hsv(const Rgba& c)
{
    auto step = [](double edge, double x) { return x < edge ? 0.0 : 1.0; };
    auto mix4 = [](std::array<double, 4> a, std::array<double, 4> b, double t) {
        for (int i = 0; i < 4; ++i) {
            a[i] += (b[i] - a[i]) * t;
        }
        return a;
    };
    const double kx = 0.0, ky = -1.0 / 3.0, kz = 2.0 / 3.0, kw = -1.0;
    const auto p = mix4({c[2], c[1], kw, kz}, {c[1], c[2], kx, ky}, step(c[2], c[1]));
    const auto q = mix4({p[0], p[1], p[3], c[0]}, {c[0], p[1], p[2], p[0]}, step(p[0], c[0]));
    const double d = q[0] - std::min(q[3], q[1]);
    return {std::fabs(q[2] + (q[3] - q[1]) / (6.0 * d + 1e-10)), d / (q[0] + 1e-10), q[0]};
}

std::array<double, 3> host_rgb_from_hsv(double h, double s, double v)
{
    const double k[4] = {1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0};
    std::array<double, 3> rgb{};
    for (int i = 0; i < 3; ++i) {
        const double t = h + k[i];
        const double p = std::fabs((t - std::floor(t)) * 6.0 - k[3]);
        rgb[static_cast<std::size_t>(i)] = v * (1.0 + (std::clamp(p - 1.0, 0.0, 1.0) - 1.0) * s);
    }
    return rgb;
}

// The fringe mask of one pixel from the frame colour, the edge map and the highlights.
Rgba host_overlay(const Rgba& src, const Rgba& path, const Rgba& hi, double reduction, double details)
{
    const double luminance = 0.299 * hi[0] + 0.587 * hi[1] + 0.114 * hi[2];
    const double luminance_path = path[0] + path[1] + path[2];
    const double threshold = host_smoothstep(0.5, 1.0, luminance);
    const double threshold_invert = threshold * (1.0 - (threshold - host_smoothstep(0.0, 0.2, 1.0 - luminance)));
    const double p = host_smoothstep(0.2, 1.0, luminance_path) * threshold_invert;
    const auto hsv = host_hsv(src);
    const double lx = std::clamp(hsv[0] * 4.0, 0.0, 1.0);
    const auto hue_zero = host_rgb_from_hsv(0.0, hsv[1], hsv[2]);
    const double grey = 0.299 * src[0] + 0.587 * src[1] + 0.114 * src[2];
    const double impact = p * std::clamp(2.0 * reduction * std::clamp(1.0 - std::pow(hsv[0], 3.0) * 0.7, 0.0, 1.0), 0.0, 1.0);
    Rgba out{0.0f, 0.0f, 0.0f, src[3]};
    for (std::size_t c = 0; c < 3; ++c) {
        const double neutral = hue_zero[c] + (grey - hue_zero[c]) * lx;
        const double moved = src[c] + (neutral - src[c]) * impact;
        out[c] = static_cast<float>(host_smoothstep(0.0, 1.0, (src[c] - moved) * details * 8.0));
    }
    return out;
}

// The dilation by one texel of an image into one of its size: per axis the maximum from 0 of the
// texels about the centre, which is the texel itself but one past the last texel for the last
// one (the reads clamped to the edge), rows first, then columns.
Image host_dilate(const Image& image)
{
    const auto line = [](const Image& in, bool vertical) {
        Image out = in;
        const std::uint64_t n = vertical ? in.height : in.width;
        for (std::uint64_t y = 0; y < in.height; ++y) {
            for (std::uint64_t x = 0; x < in.width; ++x) {
                const std::uint64_t index = vertical ? y : x;
                const std::int64_t centre = static_cast<std::int64_t>(index == n - 1 ? n : index);
                Rgba m{0.0f, 0.0f, 0.0f, 0.0f};
                for (std::int64_t j = centre - 1; j <= centre + 1; ++j) {
                    const auto at = static_cast<std::uint64_t>(std::clamp<std::int64_t>(j, 0, static_cast<std::int64_t>(n) - 1));
                    const Rgba& v = vertical ? in.at(x, at) : in.at(at, y);
                    for (std::size_t c = 0; c < 4; ++c) {
                        m[c] = std::max(m[c], v[c]);
                    }
                }
                out.set(x, y, m);
            }
        }
        return out;
    };
    return line(line(image, false), true);
}

Rgba host_reduce(const Rgba& src, const Rgba& path, const Rgba& avg)
{
    const double m = host_smoothstep(0.5, 1.0, 1.1 * path[0] + 0.8 * path[1] + 1.1 * path[2]);
    const auto lab = host_lab(src);
    const auto lab_avg = host_lab(avg);
    return host_rgb_from_lab(lab[0], lab[1] + (lab_avg[1] - lab[1]) * m, lab[2] + (lab_avg[2] - lab[2]) * m, src[3]);
}

// The bilinear read for texel (x, y) of a width x height destination: at (x, y) x (size - 1) /
// (destination size - 1) shifted by -0.1, its taps clamped to the edge (at an equal size a mix of
// the texel and those before it, 0.9 and 0.1 along each axis).
Rgba host_bilinear(const Image& image, std::uint64_t width, std::uint64_t height, std::uint64_t x, std::uint64_t y)
{
    const float px = static_cast<float>(x) / static_cast<float>(width - 1) * static_cast<float>(image.width - 1) - 0.1f;
    const float py = static_cast<float>(y) / static_cast<float>(height - 1) * static_cast<float>(image.height - 1) - 0.1f;
    const auto at = [&](float fi, float fj) {
        const auto clamp_to = [](float v, std::uint64_t size) {
            return static_cast<std::uint64_t>(std::clamp(v, 0.0f, static_cast<float>(size - 1)));
        };
        return image.at(clamp_to(fi, image.width), clamp_to(fj, image.height));
    };
    const float i = std::floor(px);
    const float j = std::floor(py);
    const double fx = px - i;
    const double fy = py - j;
    Rgba out{};
    for (std::size_t c = 0; c < 4; ++c) {
        const double top = at(i, j)[c] + (at(i + 1.0f, j)[c] - at(i, j)[c]) * fx;
        const double bottom = at(i, j + 1.0f)[c] + (at(i + 1.0f, j + 1.0f)[c] - at(i, j + 1.0f)[c]) * fx;
        out[c] = static_cast<float>(top + (bottom - top) * fy);
    }
    return out;
}

// What a kernel reads of an image for texel (x, y) of a width x height destination: the texel at
// equal sizes, else the bilinear read.
Rgba host_sampled(const Image& image, std::uint64_t width, std::uint64_t height, std::uint64_t x, std::uint64_t y)
{
    return image.width == width && image.height == height ? image.at(x, y) : host_bilinear(image, width, height, x, y);
}

std::shared_ptr<TextureHolder> upload(const Image& image)
{
    return test::make_image(test::gpu_queue(), image.width, image.height, image.rgba);
}

// Runs of 16 texels of each row of a mask `width` wide.
std::uint64_t peak_runs(std::uint64_t width) { return (width + 15) / 16; }

// The mask's peaks as kernel_ca_reduction_peaks works them out.
std::shared_ptr<MemoryHolder> device_peaks(const std::shared_ptr<TextureHolder>& mask)
{
    const std::uint64_t runs = peak_runs(mask->get_width());
    auto peaks = MemoryHolder::Make(test::gpu_queue(), nullptr, runs * mask->get_height() * sizeof(float), 1);
    Function(test::gpu_queue(), "kernel_ca_reduction_peaks", true)
        .execute({runs, mask->get_height(), 1}, {16, 16, 1}, [&](CommandEncoder& encoder) {
            encoder.set_from(0, mask, peaks, static_cast<std::int32_t>(runs));
        });
    return peaks;
}

// The largest weight argument of the texels of each run of a mask's rows (stored as `rgba`,
// width x height), laid out as `layout` says; -1 for entries that hold no column.
std::vector<float> host_peaks(const std::vector<float>& rgba, std::uint64_t width, std::uint64_t height,
    const CAReductionKernel::PeakLayout& layout)
{
    std::vector<float> peaks(layout.runs * height, -1.0f);
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t x = 0; x < width; ++x) {
            const std::uint64_t entry = x / layout.stride * layout.items + x % layout.stride / 16;
            const float* t = &rgba[(y * width + x) * 4];
            float& peak = peaks[y * layout.runs + entry];
            peak = std::max(peak, t[0] * 1.1f + t[1] * 0.8f + t[2] * 1.1f);
        }
    }
    return peaks;
}

// Peaks that put every run of the mask near a fringe: the reduce pass then weighs every run.
std::shared_ptr<MemoryHolder> peaks_everywhere(const TextureHolder& mask)
{
    const std::vector<float> peaks(peak_runs(mask.get_width()) * mask.get_height(), 1e30f);
    return MemoryHolder::Make(test::gpu_queue(), peaks.data(), peaks.size() * sizeof(float), 1);
}

// The reduce pass over a frame with its mask and average, a work item taking `rows` runs of 16
// texels one under the other; with the mask's peaks unless others are given (laid out as
// `layout` says, by default runs of 16 from column 0).
std::vector<float> run_reduce(const std::shared_ptr<TextureHolder>& frame, const std::shared_ptr<TextureHolder>& mask,
    const std::shared_ptr<TextureHolder>& average, std::uint64_t rows, std::shared_ptr<MemoryHolder> peaks = nullptr,
    CAReductionKernel::PeakLayout layout = {})
{
    if (!peaks) {
        peaks = device_peaks(mask);
    }
    if (layout.runs == 0) {
        layout.runs = peak_runs(mask->get_width());
    }
    auto reduced = test::make_image(test::gpu_queue(), frame->get_width(), frame->get_height(),
        std::vector<float>(frame->get_width() * frame->get_height() * 4, 0.0f));
    Function reduce(test::gpu_queue(), "kernel_ca_reduction", true);
    reduce.execute(CAReductionKernel::reduce_extent(*frame, rows), CAReductionKernel::reduce_block,
        [&](CommandEncoder& encoder) {
            encoder.set_from(0, frame, reduced, mask, average, static_cast<std::int32_t>(rows), peaks,
                math::int4{static_cast<std::int32_t>(layout.runs), static_cast<std::int32_t>(layout.stride),
                    static_cast<std::int32_t>(layout.items), 0},
                CAReductionKernel::fringe_least);
        });
    return test::read_image(*reduced);
}

// Edge maps and highlights across the whole range of the curves: random colours with some
// channels pushed to the extremes.
Image spread_image(std::uint32_t seed, float scale, std::uint64_t width = test::frame_width)
{
    Image image = test::random_image(seed, width);
    for (std::size_t i = 0; i < image.rgba.size(); ++i) {
        if (i % 4 != 3) {
            image.rgba[i] = std::clamp(image.rgba[i] * scale, 0.0f, 1.0f);
        }
    }
    return image;
}

TEST(CAReduction, DeviceKernelsMatchTheirFormulas)
{
    // 61 texels a row end in a short run of the 16 a work item takes.
    const Image source = test::random_image(41, 61);
    Image path = spread_image(42, 1.6f, 61);
    Image highlights = spread_image(43, 1.3f, 61);
    // Rows 0-1: a faint edge under bright highlights (a weight p of about 0.04).
    for (std::uint64_t y = 0; y < 2; ++y) {
        for (std::uint64_t x = 0; x < path.width; ++x) {
            path.set(x, y, {0.1f, 0.1f, 0.1f, 1.0f});
            highlights.set(x, y, {0.8f, 0.8f, 0.8f, 1.0f});
        }
    }
    // An edge map of another size is read bilinearly, corners on corners, each axis on its own.
    const Image small_path = spread_image(44, 1.6f, 40);
    auto src = upload(source);
    auto path_texture = upload(path);
    auto small_path_texture = upload(small_path);
    auto from_small = upload(test::uniform_image({0, 0, 0, 0}, 61));
    auto hi_texture = upload(highlights);
    auto out = upload(test::uniform_image({0, 0, 0, 0}, 61));

    // The fringe mask comes dilated by one texel, the same from blocks that share a tile of the
    // mask (2 x 4 runs, as many texels a row as the frame, and the default blocks) and from a
    // block too large for the tile (8 x 16 runs), which works out each run's neighbours itself.
    // It reads the edge map through the edge detector's last step, the bilinear resample at an
    // equal size.
    auto tiled = upload(test::uniform_image({0, 0, 0, 0}, 61));
    auto untiled = upload(test::uniform_image({0, 0, 0, 0}, 61));
    Function overlay(test::gpu_queue(), "kernel_ca_reduction_overlay", true);
    const CommandEncoder::Size runs{4, source.height, 1};
    for (const auto& [reduction, details] : std::vector<std::pair<float, float>>{{0.5f, 0.75f}, {1.0f, 1.5f}, {0.2f, 0.1f}}) {
        SCOPED_TRACE("overlay " + std::to_string(reduction) + " " + std::to_string(details));
        const auto bind = [&](const std::shared_ptr<TextureHolder>& into,
                              const std::shared_ptr<TextureHolder>& edges = nullptr) {
            return [&, into, edges](CommandEncoder& encoder) {
                encoder.set_from(0, src, into, edges ? edges : path_texture, hi_texture, reduction, details);
            };
        };
        overlay.execute([&](CommandEncoder& encoder) {
            bind(out)(encoder);
            return runs;
        });
        overlay.execute(runs, {2, 4, 1}, bind(tiled));
        overlay.execute(runs, {8, 16, 1}, bind(untiled));
        overlay.execute(runs, {2, 4, 1}, bind(from_small, small_path_texture));
        Image mask = source;
        Image small_mask = source;
        for (std::uint64_t y = 0; y < source.height; ++y) {
            for (std::uint64_t x = 0; x < source.width; ++x) {
                mask.set(x, y,
                    host_overlay(source.at(x, y), host_bilinear(path, path.width, path.height, x, y), highlights.at(x, y),
                        reduction, details));
                small_mask.set(x, y,
                    host_overlay(source.at(x, y), host_bilinear(small_path, source.width, source.height, x, y),
                        highlights.at(x, y), reduction, details));
            }
        }
        const Image result{source.width, source.height, test::read_image(*tiled)};
        EXPECT_TRUE(test::images_near(result, host_dilate(mask), 2e-4f));
        EXPECT_TRUE(test::images_near(
            Image{source.width, source.height, test::read_image(*from_small)}, host_dilate(small_mask), 2e-4f));
        EXPECT_EQ(result.rgba, test::read_image(*out));
        EXPECT_EQ(result.rgba, test::read_image(*untiled));
    }

    // The reduce pass takes a run of 16 texels a work item: 61 texels end in a short run, and
    // a run whose mask is 0 throughout neither reads nor converts the average.
    for (const std::uint64_t width : {test::frame_width, std::uint64_t{61}}) {
        SCOPED_TRACE("reduce at width " + std::to_string(width));
        const Image frame = test::random_image(41, width);
        Image mask = spread_image(42, 1.6f, width);
        // Rows 0-3 without fringe; rows 4-5 a faint one (a weight of about 0.1).
        for (std::uint64_t y = 0; y < 6; ++y) {
            for (std::uint64_t x = 0; x < width; ++x) {
                mask.set(x, y, y < 4 ? Rgba{0.1f, 0.2f, 0.1f, 1.0f} : Rgba{0.2f, 0.2f, 0.2f, 1.0f});
            }
        }
        const Image average = test::random_image(44, width);
        auto frame_texture = upload(frame);
        auto mask_texture = upload(mask);
        auto avg_texture = upload(average);
        Image expected = frame;
        for (std::uint64_t y = 0; y < frame.height; ++y) {
            for (std::uint64_t x = 0; x < frame.width; ++x) {
                expected.set(x, y, host_reduce(frame.at(x, y), mask.at(x, y), average.at(x, y)));
            }
        }
        // Work textures of the frame's size are read texel by texel, however many runs an item takes.
        for (const std::uint64_t rows : {1, 3}) {
            SCOPED_TRACE("rows " + std::to_string(rows));
            EXPECT_TRUE(test::images_near(
                Image{frame.width, frame.height, run_reduce(frame_texture, mask_texture, avg_texture, rows)}, expected,
                5e-4f));
        }
    }
}

// Where it fits, the edge map's post-blur, the fringe mask and its dilation run as one walking
// launch, bit for bit the fast blur into a half texture followed by the mask pass: sizes not
// multiples of a strip (94 columns) or of a chunk, one narrower than a strip, post-blurs of
// radius 1, 2 and 4, chunks from one row to the whole image.
TEST(CAReduction, TheOneLaunchMaskIsThePostBlurThenTheMask)
{
    struct Case {
        std::uint64_t w, h;
        float radius;
        std::uint64_t chunk_rows;
    };
    const Case cases[] = {
        {61, 36, 2.0f, CAReductionKernel::walk_chunk_rows},
        // The last run of mask texels ends one past the image's last column.
        {62, 20, 2.0f, 9},
        {130, 40, 2.0f, 16},
        {130, 40, 1.0f, 7},
        {130, 40, 4.0f, 40},
        {189, 23, 4.0f, 1},
        {200, 75, 2.0f, 30},
        {5, 3, 1.0f, 2},
    };
    constexpr float reduction = 0.5f;
    constexpr float details = 0.75f;
    Function overlay(test::gpu_queue(), "kernel_ca_reduction_overlay", true);
    Function walk(test::gpu_queue(), "kernel_ca_reduction_walk", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " post-blur " << c.radius << " chunks of "
                                        << c.chunk_rows);
        const Image source = test::random_image(51, c.w, c.h);
        Image path = test::random_image(52, c.w, c.h);
        for (float& v : path.rgba) {
            v = std::clamp(v * 1.6f - 0.2f, 0.0f, 1.0f);
        }
        Image highlights = test::random_image(53, c.w, c.h);
        for (float& v : highlights.rgba) {
            v = std::clamp(v * 1.3f, 0.0f, 1.0f);
        }
        // Strong edges under bright highlights along the right border, where the mask's last
        // runs pass the image's edge.
        for (std::uint64_t y = 0; y < c.h; ++y) {
            for (std::uint64_t x = c.w - std::min<std::uint64_t>(c.w, 3); x < c.w; ++x) {
                path.set(x, y, {1.0f, 1.0f, 1.0f, 1.0f});
                highlights.set(x, y, {0.9f, 0.9f, 0.9f, 1.0f});
            }
        }
        auto src = upload(source);
        auto hi = upload(highlights);
        auto edges = test::make_image(test::gpu_queue(), c.w, c.h, path.rgba, intermediate_pixel_format);
        auto blurred = test::make_image(test::gpu_queue(), c.w, c.h, path.rgba, intermediate_pixel_format);
        auto expected = upload(test::uniform_image({0, 0, 0, 0}, c.w, c.h));
        auto got = upload(test::uniform_image({0, 0, 0, 0}, c.w, c.h));

        FastBlur blur(test::gpu_queue(), edges, blurred, c.radius);
        blur.process();
        const CommandEncoder::Size runs{(c.w + 15) / 16, c.h, 1};
        overlay.execute(runs, {4, 16, 1}, [&](CommandEncoder& encoder) {
            encoder.set_from(0, src, expected, blurred, hi, reduction, details);
        });

        const FastBlur::Options& options = blur.get_options();
        const FastBlur::UnfoldedTaps& taps = blur.get_unfolded_taps();
        const std::uint64_t items = CAReductionKernel::walk_items(taps.reach, c.w);
        ASSERT_GT(items, 0u);
        const auto launch = CAReductionKernel::walk_launch(items, c.w, c.h, c.chunk_rows);
        const CAReductionKernel::PeakLayout layout = CAReductionKernel::peak_layout(items, c.w);
        // A row's entries: the items of every strip of items x 16 - 2 columns.
        ASSERT_EQ(layout.stride, items * 16 - 2);
        ASSERT_EQ(layout.runs, (c.w + layout.stride - 1) / layout.stride * items);
        // Entries the walk leaves unwritten stay below every peak.
        const std::vector<float> unwritten(layout.runs * c.h, -1.0f);
        auto peaks = MemoryHolder::Make(test::gpu_queue(), unwritten.data(), unwritten.size() * sizeof(float), 1);
        walk.execute(launch.extent, launch.block, [&](CommandEncoder& encoder) {
            encoder.set_from(0, src, got, edges, hi, reduction, details, options.weights, options.offsets,
                static_cast<std::int32_t>(options.samples), taps.weights, static_cast<std::int32_t>(taps.first),
                static_cast<std::int32_t>(taps.count), taps.reach, static_cast<std::int32_t>(launch.chunk_rows),
                peaks, static_cast<std::int32_t>(layout.runs));
        });

        const auto want = test::read_image(*expected);
        const auto have = test::read_image(*got);
        ASSERT_EQ(have.size(), want.size());
        std::size_t differ = 0;
        std::size_t worst = 0;
        for (std::size_t i = 0; i < have.size(); ++i) {
            if (have[i] != want[i]) {
                worst = differ++ == 0 || std::fabs(have[i] - want[i]) > std::fabs(have[worst] - want[worst]) ? i : worst;
            }
        }
        EXPECT_EQ(differ, 0u) << "of " << have.size() << ", worst at x " << worst / 4 % c.w << ", y "
                              << worst / 4 / c.w << ", channel " << worst % 4 << ": " << have[worst] << " for "
                              << want[worst];
        // Fringes somewhere, and some texels without: the mask is neither 0 nor full throughout.
        std::size_t fringed = 0;
        for (std::size_t i = 0; i < want.size(); ++i) {
            fringed += i % 4 != 3 && want[i] > 0.0f ? 1 : 0;
        }
        EXPECT_GT(fringed, 0u);
        EXPECT_LT(fringed, want.size() * 3 / 4);

        // Each run's peak is the largest weight argument of its texels before the half-float
        // store, within that store's rounding of three channels in [0, 1].
        std::vector<float> walked(layout.runs * c.h);
        ASSERT_FALSE(peaks->get_contents(walked.data(), walked.size() * sizeof(float)));
        const std::vector<float> largest = host_peaks(have, c.w, c.h, layout);
        for (std::size_t e = 0; e < walked.size(); ++e) {
            if (largest[e] >= 0.0f) {
                ASSERT_NEAR(walked[e], largest[e], 3.0f * 0x1p-12f + 1e-6f) << "entry " << e % layout.runs << " row "
                                                                   << e / layout.runs;
            }
        }
        // With them the reduce pass skips only what weighs nothing.
        const Image average = test::random_image(54, c.w, c.h);
        auto avg = upload(average);
        const std::vector<float> everywhere(layout.runs * c.h, 1e30f);
        EXPECT_EQ(run_reduce(src, got, avg, 1, peaks, layout),
            run_reduce(src, got, avg, 1,
                MemoryHolder::Make(test::gpu_queue(), everywhere.data(), everywhere.size() * sizeof(float), 1),
                layout));
    }
}

// The one launch where its shared array holds the strip's rows of the post-blur's reach (FastBlur
// at scale 1), else the post-blur and the mask take a launch each: a long post-blur's ring of
// rows would not fit.
TEST(CAReduction, TheOneLaunchMaskOnlyWhereItsRowsFit)
{
    struct Case {
        float radius;
        std::uint64_t width;
        bool fits;
    };
    const Case cases[] = {{1.0f, 1280, true}, {2.0f, 1280, true}, {4.0f, 1280, true}, {8.0f, 61, true},
        {8.0f, 1280, false}, {12.0f, 20, true}, {16.0f, 1280, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " width " << c.width);
        FastBlur blur(test::gpu_queue(), nullptr, nullptr, c.radius);
        EXPECT_EQ(CAReductionKernel::walk_items(blur.get_unfolded_taps().reach, c.width) > 0, c.fits);
    }
}

// The reduce pass reads the mask and the average of the working copy, smaller than the frame,
// as the sampler's bilinear read does; a run reuses the taps it shares with its neighbours, so
// work textures of several widths (a short last run, an equal width, a wider one) and heights
// (smaller, equal, larger) and frame colours outside [0, 1] (clamped where no fringe moves them)
// are checked on every texel.
TEST(CAReduction, TheReducePassReadsTheWorkingCopyAsTheSamplerDoes)
{
    constexpr std::uint64_t width = 61;
    constexpr std::uint64_t height = test::frame_height;
    Image frame = test::random_image(45, width, height);
    for (std::size_t i = 0; i < frame.rgba.size(); ++i) {
        if (i % 4 != 3) {
            frame.rgba[i] = frame.rgba[i] * 1.4f - 0.2f;
        }
    }
    auto frame_texture = upload(frame);
    struct Size {
        std::uint64_t width, height;
    };
    for (const Size size : {Size{23, 13}, Size{40, 24}, Size{61, 20}, Size{30, 36}, Size{130, 40}, Size{61, 36}}) {
        SCOPED_TRACE("work textures " + std::to_string(size.width) + "x" + std::to_string(size.height));
        const Image mask = spread_image(46, 1.5f, size.width);
        Image small_mask = test::random_image(47, size.width, size.height);
        for (std::uint64_t y = 0; y < size.height; ++y) {
            for (std::uint64_t x = 0; x < size.width; ++x) {
                // Fringes in the middle half of the rows in the middle third: runs with, without
                // and partly under them, on either side; and a narrow band near the right edge,
                // which only the last runs' reads reach.
                const bool fringe = (x >= size.width / 4 && x < 3 * size.width / 4 && y > size.height / 3
                                        && y < 2 * size.height / 3)
                    || (x + 5 >= size.width && x + 3 < size.width);
                const Rgba m = mask.at(x % mask.width, y % mask.height);
                small_mask.set(x, y, fringe ? m : Rgba{0.1f * m[0], 0.1f * m[1], 0.1f * m[2], 1.0f});
            }
        }
        const Image average = test::random_image(48, size.width, size.height);
        auto mask_texture = upload(small_mask);
        auto avg_texture = upload(average);
        Image expected = frame;
        for (std::uint64_t y = 0; y < height; ++y) {
            for (std::uint64_t x = 0; x < width; ++x) {
                expected.set(x, y,
                    host_reduce(frame.at(x, y), host_sampled(small_mask, width, height, x, y),
                        host_sampled(average, width, height, x, y)));
            }
        }
        // An item taking several runs one under the other gathers each row of the work textures
        // once for all of them (their last items short of rows, 36 rows being no multiple of 5
        // or 8), and gives what a run alone gives, bit for bit. Runs whose reads lie far from
        // every run of the mask that reaches the weight's threshold skip the weighing, and give
        // what weighing them gives, bit for bit.
        const std::vector<float> alone = run_reduce(frame_texture, mask_texture, avg_texture, 1);
        EXPECT_TRUE(test::images_near(Image{width, height, alone}, expected, 5e-4f));
        const auto everywhere = peaks_everywhere(*mask_texture);
        EXPECT_EQ(run_reduce(frame_texture, mask_texture, avg_texture, 1, everywhere), alone);
        // Peaks of runs in strips (here of 20 columns, two runs each, 16 and 4 wide) stand for
        // other columns than runs of 16 from column 0.
        const CAReductionKernel::PeakLayout strips{(size.width + 19) / 20 * 2, 20, 2};
        const std::vector<float> strip_values =
            host_peaks(test::read_image(*mask_texture), size.width, size.height, strips);
        const auto strip_peaks =
            MemoryHolder::Make(test::gpu_queue(), strip_values.data(), strip_values.size() * sizeof(float), 1);
        EXPECT_EQ(run_reduce(frame_texture, mask_texture, avg_texture, 1, strip_peaks, strips), alone);
        for (const std::uint64_t rows : {2, 4, 5, 8}) {
            SCOPED_TRACE("rows " + std::to_string(rows));
            const std::vector<float> reduced = run_reduce(frame_texture, mask_texture, avg_texture, rows);
            EXPECT_TRUE(test::images_near(Image{width, height, reduced}, Image{width, height, alone}, 0.0f));
            EXPECT_EQ(run_reduce(frame_texture, mask_texture, avg_texture, rows, everywhere), reduced);
            EXPECT_EQ(run_reduce(frame_texture, mask_texture, avg_texture, rows, strip_peaks, strips), reduced);
        }
    }
}

// Each run of 16 texels of a mask row (the last one short) has the largest weight argument of its
// texels as stored.
TEST(CAReduction, PeaksAreTheLargestWeightArgumentOfEachRun)
{
    const Image mask = spread_image(49, 1.5f, 61);
    const auto texture = upload(mask);
    const std::vector<float> stored = test::read_image(*texture);
    const auto peaks = device_peaks(texture);
    std::vector<float> got(peak_runs(mask.width) * mask.height);
    ASSERT_FALSE(peaks->get_contents(got.data(), got.size() * sizeof(float)));
    for (std::uint64_t y = 0; y < mask.height; ++y) {
        for (std::uint64_t run = 0; run < peak_runs(mask.width); ++run) {
            float peak = 0.0f;
            for (std::uint64_t x = run * 16; x < std::min<std::uint64_t>(run * 16 + 16, mask.width); ++x) {
                const float* c = &stored[(y * mask.width + x) * 4];
                peak = std::max(peak, c[0] * 1.1f + c[1] * 0.8f + c[2] * 1.1f);
            }
            EXPECT_NEAR(got[y * peak_runs(mask.width) + run], peak, 1e-6f) << "run " << run << " row " << y;
        }
    }
}

// The reads of one run of 16 frame texels span at most average_reach columns of the working copy
// beyond its first tap (the taps of the reduce pass: x (W - 1) / (frame width - 1) - 0.1, rounded
// down, and one column further), at the default scale and at others.
TEST(CAReduction, TheAverageReachCoversTheReadsOfARun)
{
    struct Widths {
        std::uint64_t working, frame;
    };
    for (const Widths w : {Widths{1280, 1920}, Widths{1920, 1920}, Widths{61, 61}, Widths{23, 61}, Widths{40, 61},
             Widths{130, 61}, Widths{720, 3840}, Widths{1279, 1920}}) {
        const std::int32_t reach = CAReductionKernel::average_reach(w.working, w.frame);
        std::int64_t widest = 0;
        for (std::uint64_t x0 = 0; x0 < w.frame; x0 += 16) {
            const auto tap = [&](std::uint64_t x) {
                if (w.working == w.frame) {
                    return static_cast<std::int64_t>(x);
                }
                const float px = static_cast<float>(x) / static_cast<float>(w.frame - 1)
                        * static_cast<float>(w.working - 1) - 0.1f;
                return static_cast<std::int64_t>(std::floor(px));
            };
            const std::uint64_t last = std::min<std::uint64_t>(x0 + 15, w.frame - 1);
            widest = std::max(widest, tap(last) + (w.working == w.frame ? 0 : 1) - tap(x0));
        }
        EXPECT_LE(widest, reach) << w.working << " of " << w.frame;
        EXPECT_LE(reach, widest + 4) << w.working << " of " << w.frame;
    }
}

TEST(CAReduction, WorkingSizeScalesDownToTheBasicHeightOnly)
{
    struct Row {
        float basic_size;
        std::uint64_t width, height, expected_width, expected_height;
    };
    for (const Row& r : std::vector<Row>{
             {720.0f, 1920, 1080, 1280, 720},
             {720.0f, 1280, 720, 1280, 720},
             {720.0f, 64, 36, 64, 36},   // never scaled up
             {18.0f, 64, 36, 32, 18},
             {10.0f, 64, 36, 17, 10},    // truncated: 64 x 0.2778 = 17.8
             {0.0f, 64, 36, 0, 0},
         }) {
        SCOPED_TRACE(std::to_string(r.basic_size) + " on " + std::to_string(r.width) + "x" + std::to_string(r.height));
        const auto size = CAReductionKernel::working_size(r.basic_size, r.width, r.height);
        EXPECT_EQ(size.width, r.expected_width);
        EXPECT_EQ(size.height, r.expected_height);
    }
    // A height of 0 makes the quotient undefined or infinite: the copy keeps the source's size.
    EXPECT_EQ(CAReductionKernel::working_size(0.0f, 8, 0).width, 8u);
}

TEST(CAReduction, AnalysisPassesTakeTheirParametersFromTheDetails)
{
    // ceil(R / 2) + 1, truncated
    for (const auto& [radius, size] : std::vector<std::pair<float, std::uint64_t>>{
             {0.0f, 1}, {0.5f, 2}, {2.0f, 2}, {2.2f, 3}, {3.0f, 3}, {6.0f, 4}}) {
        EXPECT_EQ(CAReductionKernel::average_size(radius), size) << radius;
    }
    // Colour channels to 2^(12.75 c - 1) on the way in, alpha untouched.
    const ChannelTransform t = CAReductionKernel::highlight_blur_transform();
    EXPECT_EQ(t.type, VLGR_log_linear);
    EXPECT_EQ(t.direction, VLGR_Forward);
    for (int c = 0; c < 3; ++c) {
        EXPECT_FLOAT_EQ(t.slope[c], 12.75f);
        EXPECT_FLOAT_EQ(t.offset[c], 1.0f);
        EXPECT_EQ(t.enabled[c], 1u);
    }
    EXPECT_EQ(t.enabled[3], 0u);
}

// Settings under which the fringe mask is 0 everywhere: what is left is the Lab round trip of
// the final pass, which returns every colour inside [0, 1].
TEST(CAReduction, FramesWithoutFringesComeBackUnchanged)
{
    struct Case {
        std::string name;
        Image source;
        float amount;
        float details;
        float basic_size;
    };
    const std::vector<Case> cases = {
        {"uniform frame", test::uniform_image({0.8f, 0.4f, 0.3f, 0.7f}), 50.0f, 50.0f, 720.0f},
        {"uniform frame, reduced copy", test::uniform_image({0.9f, 0.9f, 0.85f, 1.0f}), 100.0f, 50.0f, 12.0f},
        {"amount 0", test::random_image(31), 0.0f, 50.0f, 720.0f},
        {"details 0", test::random_image(32), 80.0f, 0.0f, 20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State state = test::test_state();
        state.input.ca_reduction.amount.value = c.amount;
        state.input.ca_reduction.details.value = c.details;
        state.input.ca_reduction.basic_size = c.basic_size;
        auto kernel = test::make_film_kernel<CAReductionKernel>(state);
        const Image out = test::run_film_kernel(*kernel, c.source);
        EXPECT_TRUE(test::all_finite(out));
        EXPECT_TRUE(test::images_near(out, c.source, 1e-3f));
    }
}

// Dark grey on the left, white from column `edge` on, and a purple column and a blue column
// where they meet: the fringe columns lose chroma toward their neighbourhood; lightness holds.
// (The mask measures the distance of a colour from its hue-0 version, so red fringes are the
// ones it leaves alone.)
Image fringe_image(std::uint64_t width = test::frame_width, std::uint64_t edge = 32)
{
    Image image = test::uniform_image({0.15f, 0.15f, 0.15f, 1.0f}, width, test::frame_height);
    for (std::uint64_t y = 0; y < image.height; ++y) {
        for (std::uint64_t x = edge; x < image.width; ++x) {
            image.set(x, y, {1.0f, 1.0f, 1.0f, 1.0f});
        }
        image.set(edge - 1, y, {0.7f, 0.2f, 1.0f, 1.0f});
        image.set(edge, y, {0.3f, 0.35f, 1.0f, 1.0f});
    }
    return image;
}

// Also far along a wide frame, where the mask's runs lie in the strips of its one launch (the
// edge at 1790 lies in the twentieth, whose runs are 38 columns off runs of 16 from column 0).
TEST(CAReduction, AFringeBesideABrightEdgeTakesTheAverageChroma)
{
    State state = test::test_state();
    state.input.ca_reduction.amount.value = 100.0f;
    state.input.ca_reduction.details.value = 50.0f;
    struct Case {
        std::uint64_t width, edge;
    };
    Image first;
    for (const Case c : {Case{test::frame_width, 32}, Case{1920, 1790}}) {
        SCOPED_TRACE("width " + std::to_string(c.width) + ", edge at " + std::to_string(c.edge));
        auto kernel = test::make_film_kernel<CAReductionKernel>(state);
        const Image source = fringe_image(c.width, c.edge);
        const Image out = test::run_film_kernel(*kernel, source);
        ASSERT_TRUE(test::all_finite(out));
        if (first.width == 0) {
            first = out;
        }
        // The same edge further along gives the same result around it (but for the rounding of
        // the mask's bilinear positions, which differs far along a row).
        for (std::uint64_t k = 0; k < 8; ++k) {
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(out.at(c.edge - 4 + k, 0)[i], first.at(28 + k, 0)[i], 1e-4f)
                    << "column " << c.edge - 4 + k;
            }
        }

        const std::uint64_t y = source.height / 2;
        for (const std::uint64_t x : {c.edge - 1, c.edge}) {
            SCOPED_TRACE("column " + std::to_string(x));
            // The neighbourhood's average chroma along the row and column of the averaging (size 3).
            double a_avg = 0.0;
            double b_avg = 0.0;
            int n = 0;
            for (int j = -3; j <= 3; ++j) {
                const auto lab = host_lab(source.at(x + static_cast<std::uint64_t>(j), y));
                a_avg += lab[1];
                b_avg += lab[2];
                ++n;
            }
            a_avg /= n;
            b_avg /= n;
            const auto before = host_lab(source.at(x, y));
            const auto after = host_lab(out.at(x, y));
            const double distance_before = std::hypot(before[1] - a_avg, before[2] - b_avg);
            const double distance_after = std::hypot(after[1] - a_avg, after[2] - b_avg);
            EXPECT_LT(distance_after, 0.5 * distance_before);
            EXPECT_NEAR(after[0], before[0], 1.0);
            EXPECT_FLOAT_EQ(out.at(x, y)[3], 1.0f);
        }
        // Far from the edge nothing changes.
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(out.at(c.edge - 28, y)[k], source.at(c.edge - 28, y)[k], 1e-3f);
            EXPECT_NEAR(out.at(c.edge + 28, y)[k], source.at(c.edge + 28, y)[k], 1e-3f);
        }
    }
}

TEST(CAReduction, OutputStaysInRangeForColoursOutsideIt)
{
    Image source = test::random_image(33);
    for (std::size_t i = 0; i < source.rgba.size(); ++i) {
        if (i % 4 != 3) {
            source.rgba[i] = source.rgba[i] * 3.0f - 1.0f;
        }
    }
    for (const float details : {50.0f, 0.0f}) {
        SCOPED_TRACE("details " + std::to_string(details));
        State state = test::test_state();
        state.input.ca_reduction.amount.value = 100.0f;
        state.input.ca_reduction.details.value = details;
        auto kernel = test::make_film_kernel<CAReductionKernel>(state);
        const Image out = test::run_film_kernel(*kernel, source);
        ASSERT_TRUE(test::all_finite(out));
        for (std::size_t i = 0; i < out.rgba.size(); ++i) {
            ASSERT_GE(out.rgba[i], 0.0f) << i;
            ASSERT_LE(out.rgba[i], 1.0f) << i;
        }
    }
}

TEST(CAReduction, WritesItsOwnDestinationAtAnotherSize)
{
    State state = test::test_state();
    auto kernel = test::make_film_kernel<CAReductionKernel>(state);
    const Image source = test::uniform_image({0.5f, 0.25f, 0.75f, 1.0f}, 32, 18);
    const Image out = test::run_film_kernel(*kernel, source, test::frame_width, test::frame_height);
    EXPECT_TRUE(test::images_near(out, test::uniform_image({0.5f, 0.25f, 0.75f, 1.0f}), 1e-3f));
}

// The highlight blur runs on a queue beside the edge map. Holding one queue back while the
// other runs shows on the device that the blur waits for what this queue enqueued before the
// pass (here the copy that fills the source) and the fringe mask for the blur: either way the
// result is the one-queue form's (no queue free for a branch) bit for bit. Before each held run
// the pass runs on another frame, so a texture read too early holds that frame's blur.
TEST(CAReduction, TheHighlightBlurOnASecondQueueGivesTheOneQueueResult)
{
    auto& cache = gpu_device_cache::instance();
    const void* queue = test::gpu_queue();
    ASSERT_NE(queue, nullptr);
    State state = test::test_state();
    state.input.ca_reduction.amount.value = 100.0f;
    state.input.ca_reduction.details.value = 60.0f;
    // A reduced working copy, so the scaling, the blur and the reduce pass all differ in size.
    state.input.ca_reduction.basic_size = 30.0f;
    Image frame = fringe_image();
    for (std::uint64_t y = 10; y < 20; ++y) {
        frame.set(12, y, {0.2f, 0.3f, 0.9f, 1.0f});
        frame.set(13, y, {1.0f, 1.0f, 1.0f, 1.0f});
    }
    // Bright on the left: its blurred highlights and edges sit elsewhere than the frame's.
    Image other = test::uniform_image({0.15f, 0.15f, 0.15f, 1.0f});
    for (std::uint64_t y = 0; y < other.height; ++y) {
        for (std::uint64_t x = 0; x < 24; ++x) {
            other.set(x, y, {1.0f, 1.0f, 1.0f, 1.0f});
        }
        other.set(24, y, {0.6f, 0.2f, 1.0f, 1.0f});
    }
    const std::vector<float> blank(frame.rgba.size(), 0.0f);
    const auto texture = [&](const std::vector<float>& rgba) {
        return test::make_image(queue, frame.width, frame.height, rgba);
    };
    const auto run = [&](const std::shared_ptr<TextureHolder>& source,
                         const std::shared_ptr<TextureHolder>& destination) {
        CAReductionKernel kernel(queue, state, nullptr, nullptr, false);
        kernel.process(source, destination);
    };
    const auto in_line = [&](const Image& image) {
        const test::QueuesTakenBeside taken(queue);
        const auto destination = texture(blank);
        run(texture(image.rgba), destination);
        return test::read_image(*destination);
    };
    const std::vector<float> expected = in_line(frame);
    // The pass changes the frame, and the other frame's result is another.
    ASSERT_FALSE(test::images_near(Image{frame.width, frame.height, expected}, frame, 1e-2f));
    ASSERT_FALSE(test::images_near(
        Image{frame.width, frame.height, expected}, Image{frame.width, frame.height, in_line(other)}, 1e-2f));

    for (const bool branch_first : {true, false}) {
        SCOPED_TRACE(branch_first ? "branch queue released first" : "main queue released first");
        in_line(other);
        const auto other_destination = texture(blank);
        run(texture(other.rgba), other_destination);
        test::read_image(*other_destination);

        const auto filled = texture(frame.rgba);
        const auto source = texture(blank);
        const auto destination = texture(blank);
        ASSERT_TRUE(test::ran_with_queues_held(queue, branch_first, [&] {
            PassKernel(queue, filled, source, false).process();
            run(source, destination);
        }));
        EXPECT_EQ(test::read_image(*destination), expected);
    }

    // The branch's queue goes back to the cache after each run, and the textures to their
    // shelves: later frames make none.
    const auto frame_texture = texture(frame.rgba);
    const auto destination = texture(blank);
    run(frame_texture, destination);
    test::read_image(*destination);
    test::expect_frames_reuse_the_pool([&] {
        for (int i = 0; i < 3; ++i) {
            run(frame_texture, destination);
        }
        EXPECT_EQ(test::read_image(*destination), expected);
    });

    // A pass kept from a run with a branch to one without keeps no blur on the queue it gave
    // back: with this queue held, a blur left there would read the working copy too early.
    CAReductionKernel kept(queue, state, nullptr, nullptr, false);
    kept.process(texture(other.rgba), texture(blank));
    {
        std::vector<const void*> taken;
        while (const void* free_queue = cache.get_command_queue_beside(queue)) {
            taken.push_back(free_queue);
        }
        const auto filled = texture(frame.rgba);
        const auto source = texture(blank);
        {
            test::QueueGate main_held(queue);
            PassKernel(queue, filled, source, false).process();
            kept.process(source, destination);
            std::this_thread::sleep_for(test::queue_settle);
        }
        for (const void* lent : taken) {
            test::QueueMarker finished(lent);
            EXPECT_TRUE(finished.completes_within(test::queue_done));
            cache.return_command_queue(lent);
        }
    }
    EXPECT_EQ(test::read_image(*destination), expected);
}

} // namespace
} // namespace velgrane
