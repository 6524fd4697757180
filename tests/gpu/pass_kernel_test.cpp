/*
 * Runs PassKernel on the GPU and compares the destination with what the host expects. Images of
 * equal size must match byte for byte, whereas images of different sizes are checked within a
 * tolerance against resampled(), which computes the same rule on the host.
 */
#include "gpu/kernel.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velgrane {
namespace {

// The resampling rule written out on the host: corners onto corners, then the four texels
// around the position shifted by -0.1, clamped to the edge.
std::vector<float> resampled(const std::vector<float>& source, int ws, int hs, int w, int h)
{
    // Clamping here lets the loop below ask for neighbours outside the image: the shift makes the
    // first column ask for index -1, which reads column 0.
    auto texel = [&](int x, int y, int c) {
        x = std::clamp(x, 0, ws - 1);
        y = std::clamp(y, 0, hs - 1);
        return source[(static_cast<std::size_t>(y) * ws + x) * 4 + c];
    };
    std::vector<float> out(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The last output texel lands on the last source texel: from 64 to 37 columns, x = 36
            // gives 36 / 36 * 63 = 63. A single column or row would divide by zero, so it takes
            // position 0.
            const float u = w > 1 ? static_cast<float>(x) / static_cast<float>(w - 1) * static_cast<float>(ws - 1) : 0.0f;
            const float v = h > 1 ? static_cast<float>(y) / static_cast<float>(h - 1) * static_cast<float>(hs - 1) : 0.0f;
            const float px = u - 0.1f;
            const float py = v - 0.1f;
            // Rounding must go down, not toward zero. At x = 0, px is -0.1, which gives i = -1 and
            // fx = 0.9; a plain cast would give i = 0 and a negative fraction.
            const int i = static_cast<int>(std::floor(px));
            const int j = static_cast<int>(std::floor(py));
            const float fx = px - static_cast<float>(i);
            const float fy = py - static_cast<float>(j);
            for (int c = 0; c < 4; ++c) {
                const float top = texel(i, j, c) + (texel(i + 1, j, c) - texel(i, j, c)) * fx;
                const float bottom = texel(i, j + 1, c) + (texel(i + 1, j + 1, c) - texel(i, j + 1, c)) * fx;
                out[(static_cast<std::size_t>(y) * w + x) * 4 + c] = top + (bottom - top) * fy;
            }
        }
    }
    return out;
}

TEST(PassKernel, CopiesExactlyBetweenImagesOfEqualSize)
{
    for (auto format : {TextureDesc::rgba32float, TextureDesc::rgba16float}) {
        const auto pixels = test::random_pixels(64 * 36, 7);
        auto source = test::make_image(test::gpu_queue(), 64, 36, pixels, format);
        // Different random pixels in the destination make sure that equality can only come from
        // the copy.
        auto destination = test::make_image(test::gpu_queue(), 64, 36, test::random_pixels(64 * 36, 8), format);
        PassKernel(test::gpu_queue(), source, destination).process();

        // The expected bytes are read back from the source image rather than taken from the host
        // floats, so rounding to half floats on upload does not count as a difference.
        std::vector<std::uint8_t> expected(source->get_length());
        std::vector<std::uint8_t> copied(destination->get_length());
        ASSERT_FALSE(source->get_contents(expected.data(), expected.size()));
        ASSERT_FALSE(destination->get_contents(copied.data(), copied.size()));
        EXPECT_EQ(copied, expected) << "pixel format " << format;
    }
}

TEST(PassKernel, ResamplesBetweenImagesOfDifferentSizes)
{
    struct Case {
        int ws, hs, w, h;
    };
    // With one axis kept, that axis is still shifted: at x = 5 of 64, px is 4.9, mixing a tenth of
    // column 4 with nine tenths of column 5.
    const Case cases[] = {
        {64, 36, 37, 20},  // shrink
        {17, 9, 64, 36},   // enlarge
        {64, 36, 64, 18},  // one axis only
        {64, 36, 1, 20},   // one texel wide: the only column samples the left edge
        {64, 36, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ws << "x" << c.hs << " -> " << c.w << "x" << c.h);
        const auto pixels = test::random_pixels(static_cast<std::size_t>(c.ws) * c.hs, 9);
        auto source = test::make_image(test::gpu_queue(), c.ws, c.hs, pixels);
        auto destination = test::make_image(test::gpu_queue(), c.w, c.h,
            std::vector<float>(static_cast<std::size_t>(c.w) * c.h * 4, -1.0f));
        PassKernel(test::gpu_queue(), source, destination).process();

        const auto result = test::read_image(*destination);
        const auto expected = resampled(pixels, c.ws, c.hs, c.w, c.h);
        // Stops the test before the loop indexes both vectors with one counter.
        ASSERT_EQ(result.size(), expected.size());
        for (std::size_t i = 0; i < result.size(); ++i) {
            ASSERT_NEAR(result[i], expected[i], 1e-5f) << "element " << i;
        }
    }
}

} // namespace
} // namespace velgrane
