#include "gpu/fast_blur.h"
#include "gpu/function.h"
#include "gpu/kernels/line_tile.h"
#include "gpu/memory_holder.h"
#include "gpu/texture_holder.h"
#include "tests/gpu/image_reference.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velgrane {
namespace {

// A device buffer holding the floats, as the blur's weights, offsets and taps are bound.
std::shared_ptr<MemoryHolder> buffer(const std::vector<float>& v)
{
    return MemoryHolder::Make(test::gpu_queue(), v.data(), v.size() * sizeof(float), 1);
}

// One pass of the folded kernel as the device runs it: tap pairs read bilinearly at the
// texel's own coordinates, a tap beyond the image folded onto the texel.
test::Image folded_pass(const test::Image& input, const std::vector<float>& weights,
    const std::vector<float>& offsets, float dx, float dy, bool store_half)
{
    test::Image out(input.width, input.height, test::Rgba{});
    const auto fold = [](float c, int own, int size) {
        return c < 0.0f || c > static_cast<float>(size - 1) ? static_cast<float>(own) : c;
    };
    for (int y = 0; y < input.height; ++y) {
        for (int x = 0; x < input.width; ++x) {
            test::Rgba sum{};
            for (std::size_t i = 0; i < weights.size(); ++i) {
                const float ox = dx * offsets[i];
                const float oy = dy * offsets[i];
                const auto a = test::bilinear(input, fold(static_cast<float>(x) + ox, x, input.width),
                    fold(static_cast<float>(y) + oy, y, input.height));
                const auto b = test::bilinear(input, fold(static_cast<float>(x) - ox, x, input.width),
                    fold(static_cast<float>(y) - oy, y, input.height));
                for (int c = 0; c < 4; ++c) {
                    sum[c] += weights[i] * (a[c] + b[c]);
                }
            }
            if (store_half) {
                for (float& v : sum) {
                    v = test::to_half(v);
                }
            }
            out.set(x, y, sum);
        }
    }
    return out;
}

// The full kernel of a radius blurred at full size, written from the formula: a normalised
// Gaussian of ceil(x) * 4 - 1 taps and sigma 2x / 3 for x = radius / sqrt(2), or in the B-spline
// mode the quadratic B-spline of radius ceil(x) * 4 - 1 (a Gaussian of 3x when that is 8 or less).
std::vector<double> reference_kernel(float radius, int mode)
{
    const double x = static_cast<double>(radius) / std::sqrt(2.0);
    auto gaussian = [](double at) {
        const int length = static_cast<int>(std::ceil(at)) * 4 - 1;
        const double sigma = 2.0 * at / 3.0;
        std::vector<double> k(static_cast<std::size_t>(length));
        for (int i = 0; i < length; ++i) {
            const double d = (i - length / 2) / sigma;
            k[static_cast<std::size_t>(i)] = std::exp(-0.5 * d * d);
        }
        return k;
    };
    std::vector<double> k;
    const int m = static_cast<int>(std::ceil(x)) * 4 - 1;
    if (mode == FastBlur::gaussian || m <= 8) {
        k = gaussian(mode == FastBlur::gaussian ? x : 3.0 * x);
    } else {
        const int a = static_cast<int>(std::ceil(1.5 * m));
        const int b = ((a < 5 ? 4 : a) + 1) / 2;
        const int n = b % 2 == 0 ? b + 5 : b + 4;
        for (int d = -n; d <= n; ++d) {
            const double e = static_cast<double>(d) / m;
            const double ae = std::abs(e);
            k.push_back(ae <= 0.5 ? 0.75 - e * e : ae < 1.5 ? (ae - 1.5) * (ae - 1.5) / 2.0 : 0.0);
        }
    }
    double sum = 0.0;
    for (double w : k) {
        sum += w;
    }
    for (double& w : k) {
        w /= sum;
    }
    return k;
}

// The kernel folded into pairs: the centre halved, then neighbouring taps merged into one read
// between them at their weighted position.
void fold(const std::vector<double>& k, std::vector<float>& weights, std::vector<float>& offsets)
{
    const std::size_t h = k.size() / 2;
    std::vector<double> side{k[h] / 2.0};
    for (std::size_t i = h; i-- > 0;) {
        side.push_back(k[i]);
    }
    weights.clear();
    offsets.clear();
    for (std::size_t i = 0; i + 1 < side.size(); i += 2) {
        const double w = side[i] + side[i + 1];
        weights.push_back(static_cast<float>(w));
        offsets.push_back(static_cast<float>(static_cast<double>(i) + side[i + 1] / w));
    }
}

TEST(FastBlur, BothPassesMatchTheFoldedKernel)
{
    constexpr int w = 16;
    constexpr int h = 12;
    const test::Image source(w, h, test::random_pixels(w * h, 71));
    auto input = test::make_image(test::gpu_queue(), w, h, source.rgba);
    for (int mode : {FastBlur::gaussian, FastBlur::bspline}) {
        for (float radius : {1.5f, 4.0f}) {
            auto output = test::make_image(test::gpu_queue(), w, h, std::vector<float>(w * h * 4, -1.0f));
            FastBlur blur(test::gpu_queue(), input, output, radius, mode);
            blur.process();
            const auto& options = blur.get_options();
            ASSERT_EQ(options.scale, 1.0f);
            std::vector<float> weights;
            std::vector<float> offsets;
            fold(reference_kernel(radius, mode), weights, offsets);
            ASSERT_EQ(weights.size(), static_cast<std::size_t>(options.samples));
            // The intermediate is half-float; a weight a rounding away may round one half the
            // other way.
            const auto across = folded_pass(source, weights, offsets, 1.0f, 0.0f, true);
            const auto expected = folded_pass(across, weights, offsets, 0.0f, 1.0f, false);
            EXPECT_LT(test::max_difference(test::read_image(*output), expected.rgba), 1e-3f)
                << "mode " << mode << " radius " << radius;
        }
    }
}

// Lines longer than a launch block and a reach near the largest: the blocks' shared tiles meet
// without a seam, border texels fold as everywhere.
TEST(FastBlur, TilesMeetAcrossBlocks)
{
    struct Case {
        int width;
        int height;
        float radius;
        int mode;
    };
    const Case cases[] = {{300, 6, 9.0f, FastBlur::gaussian}, {5, 290, 9.0f, FastBlur::gaussian},
        {270, 9, 24.0f, FastBlur::bspline}, {37, 270, 24.0f, FastBlur::gaussian}};
    for (const Case& c : cases) {
        const test::Image source(c.width, c.height, test::random_pixels(std::size_t(c.width * c.height), 73));
        auto input = test::make_image(test::gpu_queue(), std::uint64_t(c.width), std::uint64_t(c.height), source.rgba);
        auto output = test::make_image(test::gpu_queue(), std::uint64_t(c.width), std::uint64_t(c.height),
            std::vector<float>(std::size_t(c.width * c.height * 4), -1.0f));
        FastBlur blur(test::gpu_queue(), input, output, c.radius, c.mode);
        blur.process();
        ASSERT_EQ(blur.get_options().scale, 1.0f);
        std::vector<float> weights;
        std::vector<float> offsets;
        fold(reference_kernel(c.radius, c.mode), weights, offsets);
        const auto across = folded_pass(source, weights, offsets, 1.0f, 0.0f, true);
        const auto expected = folded_pass(across, weights, offsets, 0.0f, 1.0f, false);
        EXPECT_LT(test::max_difference(test::read_image(*output), expected.rgba), 1e-3f)
            << c.width << "x" << c.height << " radius " << c.radius;
    }
}

// The unfolded kernel of folded pairs: each pair's bilinear reads at +-offset (the filter's -0.1
// shift) spread its weight over the two texels around them.
struct Unfolded {
    std::vector<float> taps;
    int first = 0;
    float reach = 0.0f;
};

Unfolded unfolded(const std::vector<float>& weights, const std::vector<float>& offsets)
{
    Unfolded u;
    for (float o : offsets) {
        u.reach = std::max(u.reach, o);
    }
    u.first = static_cast<int>(std::floor(-u.reach - 0.1f));
    const int last = static_cast<int>(std::floor(u.reach - 0.1f)) + 1;
    u.taps.assign(static_cast<std::size_t>(last - u.first + 1), 0.0f);
    for (std::size_t i = 0; i < weights.size(); ++i) {
        for (const float p : {offsets[i] - 0.1f, -offsets[i] - 0.1f}) {
            const float fi = std::floor(p);
            const auto k = static_cast<std::size_t>(static_cast<int>(fi) - u.first);
            u.taps[k] += weights[i] * (1.0f - (p - fi));
            u.taps[k + 1] += weights[i] * (p - fi);
        }
    }
    return u;
}

// A pass along an axis from a shared tile with the kernel unfolded per texel, one texel an item
// and a run of four an item, against the same pass read tap by tap from the image
// (kernel_convolve2_line), over lines longer than a block (and no whole number of blocks or runs)
// up to every border: equal within one step of half precision, and the two tiled passes equal.
TEST(FastBlur, TiledAxisPassesEqualTheDirectPass)
{
    struct Case {
        int width;
        int height;
        float radius;
        int axis;
    };
    const Case cases[] = {{300, 21, 9.0f, 0}, {21, 300, 9.0f, 1}, {270, 9, 24.0f, 0}, {301, 19, 9.0f, 0},
        {23, 302, 24.0f, 1}};
    for (const Case& c : cases) {
        const auto pixels = test::random_pixels(std::size_t(c.width * c.height), 75);
        const auto w = std::uint64_t(c.width);
        const auto h = std::uint64_t(c.height);
        auto input = test::make_image(test::gpu_queue(), w, h, pixels, TextureDesc::rgba16float);
        auto tiled = test::make_image(test::gpu_queue(), w, h, pixels, TextureDesc::rgba16float);
        auto direct = test::make_image(test::gpu_queue(), w, h, pixels, TextureDesc::rgba16float);
        std::vector<float> weights;
        std::vector<float> offsets;
        fold(reference_kernel(c.radius, FastBlur::gaussian), weights, offsets);
        const Unfolded u = unfolded(weights, offsets);
        const auto weight_buffer = buffer(weights);
        const auto offset_buffer = buffer(offsets);
        const auto tap_buffer = buffer(u.taps);
        const auto samples = static_cast<std::int32_t>(weights.size());
        Function axis(test::gpu_queue(), "kernel_convolve2_axis", true);
        const CommandEncoder::Size block = c.axis == 0 ? CommandEncoder::Size{64, 4, 1} : CommandEncoder::Size{4, 64, 1};
        axis.execute(size_of(tiled), block, [&](CommandEncoder& encoder) {
            encoder.set_from(0, input, tiled, weight_buffer, offset_buffer, samples, tap_buffer,
                std::int32_t{u.first}, static_cast<std::int32_t>(u.taps.size()), u.reach, std::int32_t{c.axis});
        });
        auto runs = test::make_image(test::gpu_queue(), w, h, pixels, TextureDesc::rgba16float);
        Function axis_runs(test::gpu_queue(), "kernel_convolve2_axis_runs", true);
        const auto run_count = [](std::uint64_t n) { return (n + VLGR_CONVOLVE2_RUN - 1) / VLGR_CONVOLVE2_RUN; };
        const CommandEncoder::Size run_extent = c.axis == 0 ? CommandEncoder::Size{run_count(w), h, 1}
                                                            : CommandEncoder::Size{w, run_count(h), 1};
        const CommandEncoder::Size run_block = c.axis == 0 ? CommandEncoder::Size{64 / VLGR_CONVOLVE2_RUN, 4, 1}
                                                           : CommandEncoder::Size{4, 64 / VLGR_CONVOLVE2_RUN, 1};
        axis_runs.execute(run_extent, run_block, [&](CommandEncoder& encoder) {
            encoder.set_from(0, input, runs, weight_buffer, offset_buffer, samples, tap_buffer,
                std::int32_t{u.first}, static_cast<std::int32_t>(u.taps.size()), u.reach, std::int32_t{c.axis});
        });
        Function line(test::gpu_queue(), "kernel_convolve2_line", true);
        line.execute([&](CommandEncoder& encoder) {
            encoder.set_from(0, input, direct, weight_buffer, offset_buffer, samples,
                c.axis == 0 ? math::float2{1.0f, 0.0f} : math::float2{0.0f, 1.0f});
            return size_of(direct);
        });
        const auto a = test::read_image(*tiled);
        const auto b = test::read_image(*direct);
        for (std::size_t i = 0; i < a.size(); ++i) {
            const auto texel = static_cast<int>(i / 4);
            ASSERT_NEAR(a[i], b[i], test::half_step(b[i])) << "channel " << i % 4 << " at " << texel % c.width << ","
                                                     << texel / c.width << " radius " << c.radius;
        }
        EXPECT_GT(test::max_difference(a, pixels), 0.05f);
        EXPECT_EQ(test::max_difference(test::read_image(*runs), a), 0.0f) << c.width << "x" << c.height;
    }
}

// Both axes in one launch against the two axis launches that an in-place blur still takes
// (rows into a half-float texture, then columns): bit-equal, since the launch rounds the rows'
// texels to half as that texture stores them. Strips and row chunks that do not divide the image,
// an image narrower than a strip and shorter than the reach, a float source, the B-spline's long
// reach and a shrunk working copy.
TEST(FastBlur, OneLaunchEqualsTheAxisLaunches)
{
    struct Case {
        int width;
        int height;
        float radius;
        int mode;
        TextureDesc::PixelFormat format;
    };
    const Case cases[] = {{300, 290, 8.5f, FastBlur::gaussian, TextureDesc::rgba16float},
        {70, 600, 5.0f, FastBlur::gaussian, TextureDesc::rgba32float},
        {5, 9, 9.0f, FastBlur::gaussian, TextureDesc::rgba32float},
        {203, 41, 24.0f, FastBlur::bspline, TextureDesc::rgba16float},
        {130, 70, 40.0f, FastBlur::gaussian, TextureDesc::rgba16float},
        {66, 37, 1.5f, FastBlur::bspline, TextureDesc::rgba32float}};
    for (const Case& c : cases) {
        const auto w = std::uint64_t(c.width);
        const auto h = std::uint64_t(c.height);
        const auto pixels = test::random_pixels(std::size_t(c.width * c.height), 76);
        auto source = test::make_image(test::gpu_queue(), w, h, pixels, c.format);
        auto separate = test::make_image(test::gpu_queue(), w, h, pixels, c.format);
        auto in_place = test::make_image(test::gpu_queue(), w, h, pixels, c.format);
        FastBlur blur(test::gpu_queue(), source, separate, c.radius, c.mode);
        ASSERT_TRUE(blur.blurs_in_one_launch()) << "radius " << c.radius;
        blur.process();
        blur.process(in_place, in_place);
        const auto one = test::read_image(*separate);
        EXPECT_EQ(one, test::read_image(*in_place)) << c.width << "x" << c.height << " radius " << c.radius;
        EXPECT_GT(test::max_difference(one, test::read_image(*source)), 0.02f) << c.width << "x" << c.height;
    }
}

// The one-launch kernel over block shapes whose strips, steps and row chunks cut a small image
// anywhere, with pairs whose reach ends past .9 of a texel, so the columns' unfolded kernel of
// the rows just below the reach reads the row above the image (clamped to row 0): equal to the
// axis launches with the same unfolded kernel.
TEST(FastBlur, OneLaunchBlocksMeetAsTheAxisLaunches)
{
    constexpr int w = 37;
    constexpr int h = 23;
    const auto pixels = test::random_pixels(std::size_t(w * h), 77);
    auto input = test::make_image(test::gpu_queue(), w, h, pixels, TextureDesc::rgba32float);
    const std::vector<float> weights = {0.3f, 0.15f, 0.05f};
    const std::vector<float> offsets = {0.4f, 1.5f, 2.95f};
    const Unfolded u = unfolded(weights, offsets);
    const auto weight_buffer = buffer(weights);
    const auto offset_buffer = buffer(offsets);
    const auto tap_buffer = buffer(u.taps);
    const auto count = static_cast<std::int32_t>(u.taps.size());
    const auto bind = [&](CommandEncoder& encoder, const std::shared_ptr<TextureHolder>& from,
                          const std::shared_ptr<TextureHolder>& to) {
        return encoder.set_from(0, from, to, weight_buffer, offset_buffer, std::int32_t{3}, tap_buffer,
            std::int32_t{u.first}, count, u.reach);
    };
    auto rows = test::make_image(test::gpu_queue(), w, h, pixels, TextureDesc::rgba16float);
    auto expected = test::make_image(test::gpu_queue(), w, h, pixels, TextureDesc::rgba32float);
    Function axis(test::gpu_queue(), "kernel_convolve2_axis_runs", true);
    const auto runs = [](int n) { return std::uint64_t((n + VLGR_CONVOLVE2_RUN - 1) / VLGR_CONVOLVE2_RUN); };
    axis.execute({runs(w), h, 1}, {4, 4, 1}, [&](CommandEncoder& encoder) {
        encoder.set(std::int32_t{0}, bind(encoder, input, rows));
    });
    axis.execute({w, runs(h), 1}, {4, 4, 1}, [&](CommandEncoder& encoder) {
        encoder.set(std::int32_t{1}, bind(encoder, rows, expected));
    });
    const auto reference = test::read_image(*expected);
    ASSERT_GT(test::max_difference(reference, pixels), 0.05f);

    struct Shape {
        int items;
        int step_rows;
        int chunk_rows;
    };
    Function tile(test::gpu_queue(), "kernel_convolve2_tile", true);
    for (const Shape s : {Shape{4, 4, 7}, Shape{16, 8, 270}, Shape{2, 8, 5}, Shape{8, 1, 23}}) {
        auto output = test::make_image(test::gpu_queue(), w, h, std::vector<float>(w * h * 4, -1.0f));
        const auto width = std::uint64_t(s.items * VLGR_CONVOLVE2_RUN);
        const auto strips = (std::uint64_t(w) + width - 1) / width;
        const auto chunks = std::uint64_t((h + s.chunk_rows - 1) / s.chunk_rows);
        tile.execute({strips * std::uint64_t(s.items), chunks, 1}, {std::uint64_t(s.items), 1, 1},
            [&](CommandEncoder& encoder) {
                encoder.set_from(bind(encoder, input, output), std::int32_t{s.step_rows}, std::int32_t{s.chunk_rows});
            });
        EXPECT_EQ(test::read_image(*output), reference)
            << s.items << " items, " << s.step_rows << " rows a step, chunks of " << s.chunk_rows;
    }
}

// A direction off the axes reads every tap from the image, folding each coordinate on its own.
TEST(FastBlur, DiagonalDirectionFoldsEachCoordinate)
{
    constexpr int w = 40;
    constexpr int h = 30;
    const test::Image source(w, h, test::random_pixels(w * h, 74));
    auto input = test::make_image(test::gpu_queue(), w, h, source.rgba);
    auto output = test::make_image(test::gpu_queue(), w, h, std::vector<float>(w * h * 4, -1.0f));
    const std::vector<float> weights = {0.3f, 0.15f, 0.05f};
    const std::vector<float> offsets = {0.4f, 2.6f, 5.5f};
    const auto weight_buffer = buffer(weights);
    const auto offset_buffer = buffer(offsets);
    Function pass(test::gpu_queue(), "kernel_convolve2_line", true);
    pass.execute([&](CommandEncoder& encoder) {
        encoder.set_from(0, input, output, weight_buffer, offset_buffer, std::int32_t{3}, math::float2{1.0f, 0.5f});
        return size_of(output);
    });
    const auto expected = folded_pass(source, weights, offsets, 1.0f, 0.5f, false);
    EXPECT_LT(test::max_difference(test::read_image(*output), expected.rgba), 1e-5f);
}

TEST(FastBlur, LargeRadiiShrinkTheWorkingCopy)
{
    struct Case {
        float radius;
        int mode;
        float scale;
        int samples;
    };
    // 17 x sqrt(2) is the last radius blurred at full size.
    const Case cases[] = {{24.0f, FastBlur::gaussian, 1.0f, 17}, {24.05f, FastBlur::gaussian, 2.0f, 9},
        {24.0f, FastBlur::bspline, 1.0f, 28}, {100.0f, FastBlur::gaussian, 8.0f, 9}, {2.0f, FastBlur::gaussian, 1.0f, 2}};
    FastBlur blur(test::gpu_queue(), nullptr, nullptr, 0.0f);
    for (const Case& c : cases) {
        FastBlur fresh(test::gpu_queue(), nullptr, nullptr, c.radius, c.mode);
        EXPECT_EQ(fresh.get_options().scale, c.scale) << "radius " << c.radius;
        EXPECT_EQ(fresh.get_options().samples, c.samples) << "radius " << c.radius;
        if (c.mode == FastBlur::gaussian) {
            blur.set_radius(c.radius);
            EXPECT_EQ(blur.get_options().scale, c.scale) << "set_radius " << c.radius;
            EXPECT_EQ(blur.get_options().samples, c.samples) << "set_radius " << c.radius;
        }
    }
}

// Beyond 17 x sqrt(2) the blur is that of a copy shrunk by the bilinear resizer (kept in half
// floats), blurred at its size and resized back; its steps give the blur still shrunk.
TEST(FastBlur, ALargeRadiusBlursAShrunkCopyAndEnlargesIt)
{
    constexpr int w = 64;
    constexpr int h = 36;
    const test::Image source(w, h, test::random_pixels(w * h, 73));
    const auto half_image = [](test::Image image) {
        for (float& v : image.rgba) {
            v = test::to_half(v);
        }
        return image;
    };
    for (const auto& [radius, scale] : {std::pair{40.0f, 2}, std::pair{100.0f, 8}}) {
        auto input = test::make_image(test::gpu_queue(), w, h, source.rgba);
        auto output = test::make_image(test::gpu_queue(), w, h, std::vector<float>(w * h * 4, -1.0f));
        FastBlur blur(test::gpu_queue(), input, output, radius);
        ASSERT_EQ(blur.get_options().scale, static_cast<float>(scale));
        const int sw = w / scale;
        const int sh = h / scale;
        std::vector<float> weights;
        std::vector<float> offsets;
        fold(reference_kernel(radius / static_cast<float>(scale), FastBlur::gaussian), weights, offsets);
        const auto shrunk = half_image(test::resample(source, sw, sh, 0));
        const auto across = folded_pass(shrunk, weights, offsets, 1.0f, 0.0f, true);
        const auto small = folded_pass(across, weights, offsets, 0.0f, 1.0f, true);
        const auto expected = test::resample(small, w, h, 0);

        blur.process();
        EXPECT_LT(test::max_difference(test::read_image(*output), expected.rgba), 1e-3f) << "radius " << radius;

        const auto blurred = blur.blur_working_copy(blur.shrink(input, *output), output);
        ASSERT_EQ(blurred->get_width(), static_cast<std::uint64_t>(sw));
        ASSERT_EQ(blurred->get_height(), static_cast<std::uint64_t>(sh));
        EXPECT_EQ(blur.working_desc(*output).width, static_cast<std::uint64_t>(sw));
        EXPECT_LT(test::max_difference(test::read_image(*blurred), small.rgba), 1e-3f) << "radius " << radius;
    }
}

TEST(FastBlur, AFlatImageStaysFlatAtEveryScale)
{
    constexpr int w = 64;
    constexpr int h = 36;
    const test::Image flat(w, h, test::Rgba{0.25f, 0.5f, 0.75f, 1.0f});
    for (float radius : {3.0f, 60.0f, 2000.0f}) {
        auto image = test::make_image(test::gpu_queue(), w, h, flat.rgba);
        FastBlur(test::gpu_queue(), image, image, radius).process();
        EXPECT_LT(test::max_difference(test::read_image(*image), flat.rgba), 2e-3f) << "radius " << radius;
    }
}

TEST(FastBlur, RadiusZeroCopiesAndInPlaceEqualsSeparate)
{
    constexpr int w = 20;
    constexpr int h = 10;
    const auto pixels = test::random_pixels(w * h, 72);
    auto source = test::make_image(test::gpu_queue(), w, h, pixels);
    auto copy = test::make_image(test::gpu_queue(), w, h, std::vector<float>(w * h * 4, -1.0f));
    FastBlur(test::gpu_queue(), source, copy, 0.0f).process();
    EXPECT_EQ(test::read_image(*copy), pixels);

    for (float radius : {5.0f, 40.0f}) {
        auto separate = test::make_image(test::gpu_queue(), w, h, pixels);
        auto in_place = test::make_image(test::gpu_queue(), w, h, pixels);
        FastBlur blur(test::gpu_queue(), source, separate, radius);
        blur.process();
        blur.process(in_place, in_place);
        EXPECT_EQ(test::read_image(*in_place), test::read_image(*separate)) << "radius " << radius;
    }
}

} // namespace
} // namespace velgrane
