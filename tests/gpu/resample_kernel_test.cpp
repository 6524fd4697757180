#include "gpu/resample_kernel.h"
#include "gpu/function.h"
#include "gpu/kernels/resample_tile.h"
#include "gpu/texture_holder.h"
#include "tests/gpu/image_reference.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velgrane {
namespace {

TEST(ResampleKernel, EveryFilterMatchesItsFormulaAtEverySize)
{
    const test::Image source(7, 5, test::random_pixels(7 * 5, 21));
    auto input = test::make_image(test::gpu_queue(), source.width, source.height, source.rgba);
    struct Size {
        int width, height;
    };
    // Same size, enlarged, shrunk, and one texel wide or high.
    const Size sizes[] = {{7, 5}, {13, 9}, {4, 3}, {1, 4}, {6, 1}};
    for (int mode = VLGR_Bilinear; mode <= VLGR_BoxAverage; ++mode) {
        for (const Size size : sizes) {
            auto output = test::make_image(test::gpu_queue(), size.width, size.height,
                std::vector<float>(static_cast<std::size_t>(size.width * size.height) * 4, -1.0f));
            ResampleKernel(test::gpu_queue(), input, output, mode).process();
            const auto expected = test::resample(source, size.width, size.height, mode);
            EXPECT_LT(test::max_difference(test::read_image(*output), expected.rgba), 1e-5f)
                << "mode " << mode << " into " << size.width << "x" << size.height;
        }
    }
}

// Frames of several launch blocks (none a whole number of blocks), at the same size, halved,
// shrunk by a third, enlarged and shrunk fourfold (whose taps do not fit a block's shared tile):
// for every tiled filter the tiles meet without a seam, at the image's borders as inside, and
// give exactly what a launch wider than the block's shared arrays reads from the image.
TEST(ResampleKernel, TiledFiltersMeetWithoutASeam)
{
    const test::Image source(161, 43, test::random_pixels(161 * 43, 23));
    auto input = test::make_image(test::gpu_queue(), source.width, source.height, source.rgba);
    struct Size {
        int width, height;
    };
    for (const int mode : {VLGR_Bilinear, VLGR_Bicubic, VLGR_BoxAverage}) {
        for (const Size size : {Size{161, 43}, Size{80, 21}, Size{120, 40}, Size{250, 70}, Size{40, 11}}) {
            const auto blank = std::vector<float>(static_cast<std::size_t>(size.width * size.height) * 4, -1.0f);
            auto output = test::make_image(test::gpu_queue(), size.width, size.height, blank);
            ResampleKernel(test::gpu_queue(), input, output, mode).process();
            const auto tiled = test::read_image(*output);
            // Positions of up to 160 texels in float place a bilinear fraction within about 1e-5.
            const auto expected = test::resample(source, size.width, size.height, mode);
            EXPECT_LT(test::max_difference(tiled, expected.rgba), 3e-5f)
                << "mode " << mode << " into " << size.width << "x" << size.height;

            auto untiled = test::make_image(test::gpu_queue(), size.width, size.height, blank);
            Function direct(test::gpu_queue(), resample_kernel_name(mode), true);
            const auto extent = CommandEncoder::Size{
                static_cast<std::uint64_t>(size.width), static_cast<std::uint64_t>(size.height), 1};
            direct.execute(extent, {2 * VLGR_RESAMPLE_BLOCK_WIDTH, VLGR_RESAMPLE_BLOCK_HEIGHT, 1},
                [&](CommandEncoder& encoder) {
                    encoder.set(input, 0);
                    encoder.set(untiled, 1);
                });
            EXPECT_EQ(test::max_difference(tiled, test::read_image(*untiled)), 0.0f)
                << "mode " << mode << " into " << size.width << "x" << size.height;
        }
    }
}

TEST(ResampleKernel, SameSizeBilinearMixesInTheUpperLeftNeighbours)
{
    // Not an identity: the -0.1 shift takes a tenth of the left and upper neighbours, except in
    // the first row and column, where the clamped read repeats the texel.
    const test::Image source(4, 3, test::random_pixels(4 * 3, 22));
    auto input = test::make_image(test::gpu_queue(), 4, 3, source.rgba);
    auto output = test::make_image(test::gpu_queue(), 4, 3, std::vector<float>(4 * 3 * 4, 0.0f));
    ResampleKernel(test::gpu_queue(), input, output, VLGR_Bilinear).process();
    const test::Image result(4, 3, test::read_image(*output));
    EXPECT_EQ(result.at(0, 0), source.at(0, 0));
    for (int c = 0; c < 4; ++c) {
        const float expected = 0.81f * source.at(2, 1)[c] + 0.09f * source.at(1, 1)[c]
            + 0.09f * source.at(2, 0)[c] + 0.01f * source.at(1, 0)[c];
        EXPECT_NEAR(result.at(2, 1)[c], expected, 1e-6f) << "channel " << c;
    }
}

TEST(ResampleKernel, ModesOutsideTheFourFiltersAreRefused)
{
    for (int mode : {-1, 4}) {
        EXPECT_THROW(ResampleKernel(test::gpu_queue(), nullptr, nullptr, mode), std::out_of_range);
    }
}

} // namespace
} // namespace velgrane
