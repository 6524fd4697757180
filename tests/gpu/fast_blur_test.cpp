#include "gpu/fast_blur.h"
#include "gpu/memory_holder.h"
#include "gpu/texture_holder.h"
#include "tests/gpu/image_reference.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velgrane {
namespace {

std::vector<float> floats_of(const std::shared_ptr<MemoryHolder>& buffer)
{
    std::vector<float> values(buffer->get_length() / sizeof(float));
    EXPECT_FALSE(buffer->get_contents(values.data(), buffer->get_length()));
    return values;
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
            const auto weights = floats_of(options.weights);
            const auto offsets = floats_of(options.offsets);
            ASSERT_EQ(weights.size(), static_cast<std::size_t>(options.samples));
            float sum = 0.0f;
            for (float weight : weights) {
                sum += 2.0f * weight;
            }
            EXPECT_NEAR(sum, 1.0f, 1e-5f);
            // The intermediate is half-float.
            const auto across = folded_pass(source, weights, offsets, 1.0f, 0.0f, true);
            const auto expected = folded_pass(across, weights, offsets, 0.0f, 1.0f, false);
            EXPECT_LT(test::max_difference(test::read_image(*output), expected.rgba), 1e-4f)
                << "mode " << mode << " radius " << radius;
        }
    }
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
