/*
 * Checks the optical-resolution blur at two levels: its weights as computed on the host, and the
 * GPU pass run on small images. The image tests upload known pixels, run the pass, read the result
 * back and compare it with the host data they started from.
 */
#include "gpu/blur_weights.h"
#include "gpu/optical_resolution.h"
#include "gpu/texture_holder.h"
#include "tests/gpu/image_reference.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <numeric>

namespace velgrane {
namespace {

TEST(OpticalResolutionWeights, SplineLengthGrowsWithTheRadius)
{
    struct Case {
        float radius;
        std::size_t length;
    };
    for (const Case c : {Case{1.0f, 15}, Case{2.0f, 15}, Case{3.0f, 15}, Case{4.0f, 15}, Case{6.0f, 19},
             Case{10.0f, 27}}) {
        std::vector<float> weights;
        // The radius sits in entry 1 alone, matching the channel index passed first, so weights
        // taken from another entry would have a radius of zero.
        EXPECT_EQ(optical_resolution_weights(1, weights, DeresolutionOptions{{0.0f, c.radius, 0.0f, 0.0f}}), 1.0f);
        EXPECT_EQ(weights.size(), c.length) << "radius " << c.radius;
        EXPECT_NEAR(std::accumulate(weights.begin(), weights.end(), 0.0f), 1.0f, 1e-6f);
        // The quadratic B-spline is zero from 1.5 radii outward.
        const int half = static_cast<int>(weights.size() / 2);
        for (int d = -half; d <= half; ++d) {
            // At radius 6 the outermost of 19 taps lie at 9, exactly 1.5 radii, and must be zero.
            // At radius 10 the 27 taps reach only 13, short of 15, so none may be zero.
            const bool outside = static_cast<float>(std::abs(d)) >= 1.5f * c.radius;
            EXPECT_EQ(weights[static_cast<std::size_t>(d + half)] == 0.0f, outside) << "radius " << c.radius << " tap " << d;
        }
    }
    EXPECT_EQ(bspline_weights(0.0f), std::vector<float>{1.0f});
}

TEST(OpticalResolution, ChannelsWithRadiusZeroPassUnchanged)
{
    constexpr int w = 16;
    constexpr int h = 9;
    const auto pixels = test::random_pixels(w * h, 61);
    auto source = test::make_image(test::gpu_queue(), w, h, pixels);
    // The fill of -1 keeps a pass that writes nothing from looking like an unchanged copy.
    auto destination = test::make_image(test::gpu_queue(), w, h, std::vector<float>(w * h * 4, -1.0f));
    OpticalResolution(test::gpu_queue(), source, destination, {2.0f, 0.0f, 2.0f, 0.0f}).process();
    const auto result = test::read_image(*destination);
    float red_change = 0.0f;
    for (std::size_t i = 0; i < result.size(); i += 4) {
        ASSERT_FLOAT_EQ(result[i + 1], pixels[i + 1]) << "green of pixel " << i / 4;
        ASSERT_FLOAT_EQ(result[i + 3], pixels[i + 3]) << "alpha of pixel " << i / 4;
        red_change = std::max(red_change, std::abs(result[i] - pixels[i]));
    }
    // Without this, a pass that merely copied all four channels would succeed.
    EXPECT_GT(red_change, 0.05f);
}

TEST(OpticalResolution, AFlatImageStaysFlat)
{
    constexpr int w = 64;
    constexpr int h = 36;
    const test::Image flat(w, h, test::Rgba{0.1f, 0.4f, 0.7f, 1.0f});
    auto image = test::make_image(test::gpu_queue(), w, h, flat.rgba);
    OpticalResolution blur(test::gpu_queue(), 6.0f);
    // Source and destination are the same image here, so this also covers running in place.
    blur.process(image, image);
    EXPECT_LT(test::max_difference(test::read_image(*image), flat.rgba), 1e-5f);
}

} // namespace
} // namespace velgrane
