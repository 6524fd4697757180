/*
 * Runs the kernel_grid kernel on a full HD half-float image and checks the pixels on the host.
 * Both tests take their pictures from grid_picture as flat RGBA floats, four elements per texel,
 * row after row. One test checks range and alpha for several level counts, the other compares
 * pictures of different level counts.
 */
#include "gpu/function.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velgrane {
namespace {

constexpr std::uint64_t width = 1920;
constexpr std::uint64_t height = 1080;

// The benchmark's source picture with the given grid levels, read back as floats. Every
// channel starts at 2.0 so an unwritten texel shows.
std::vector<float> grid_picture(int levels)
{
    auto image = test::make_image(test::gpu_queue(), width, height,
        std::vector<float>(width * height * 4, 2.0f), TextureDesc::rgba16float);
    Function grid(test::gpu_queue(), "kernel_grid");
    grid.execute([&](CommandEncoder& encoder) {
        encoder.set(levels, 0);
        encoder.set(image, 1);
        return size_of(image);
    });
    return test::read_image(*image);
}

// Counts texels, not channels: one that differs in red and green adds one. Alpha is left out, and
// b must be at least as long as a.
std::size_t texels_differing(const std::vector<float>& a, const std::vector<float>& b)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        count += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    }
    return count;
}

TEST(GridKernel, FillsAHalfFloatFullHdImageWithAnOpaquePictureInRange)
{
    for (int levels : {6, 0, -3, 1000}) {
        const auto picture = grid_picture(levels);
        ASSERT_EQ(picture.size(), width * height * 4);
        for (std::size_t i = 0; i < picture.size(); ++i) {
            if (i % 4 == 3) {
                ASSERT_EQ(picture[i], 1.0f) << "levels " << levels << ", element " << i;
            } else {
                // The 2.0 fill fails this check and the alpha check above. A NaN fails too, since
                // both comparisons are then false.
                ASSERT_TRUE(picture[i] >= 0.0f && picture[i] <= 1.0f)
                    << "levels " << levels << ", element " << i << ": " << picture[i];
            }
        }
    }
}

TEST(GridKernel, DrawsNestedGridsOverSmoothRampsDeterministically)
{
    const auto ramps = grid_picture(0);
    const auto one = grid_picture(1);
    const auto six = grid_picture(6);

    EXPECT_EQ(grid_picture(6), six);
    // Without grids neighbouring texels change by a ramp step only (half precision).
    for (std::uint64_t y = 0; y < height; ++y) {
        // Starts at 1 because each texel is compared with its left neighbour, in red only: x = 1,
        // y = 0 compares elements 4 and 0.
        for (std::uint64_t x = 1; x < width; ++x) {
            const std::size_t at = (y * width + x) * 4;
            ASSERT_LT(std::fabs(ramps[at] - ramps[at - 4]), 0.01f) << x << "," << y;
        }
    }
    const std::size_t lines_one = texels_differing(ramps, one);
    const std::size_t lines_six = texels_differing(ramps, six);
    EXPECT_GT(lines_one, 0u);
    EXPECT_GT(lines_six, lines_one);
    EXPECT_LT(lines_six, width * height / 4) << "grid lines should not cover the picture";
}

} // namespace
} // namespace velgrane
