/*
 * Checks crops, quarter turns and flips by uploading random pixels to the test queue, running the
 * operation and reading the result back. Crops and single flips are compared texel by texel with
 * the source. Turns and repeated flips are checked by how they combine: they must undo one another
 * or agree with one another. Comparisons are exact except where the pixel format changes.
 */
#include "gpu/texture_holder.h"
#include "tests/gpu/image_reference.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velgrane {
namespace {

using Texture = std::shared_ptr<TextureHolder>;

Texture random_image(int width, int height, std::uint32_t seed)
{
    return test::make_image(test::gpu_queue(), width, height, test::random_pixels(width * height, seed));
}

TEST(TextureCrop, CutsFloorOfEachFractionAndReadsFromTheWindowOrigin)
{
    struct Case {
        int width, height;
        float left, right, top, bottom;
        // The origin is the source texel that lands at (0, 0) of the output, so it equals the left
        // and top cuts in whole texels.
        int out_width, out_height, origin_x, origin_y;
    };
    // Each cut is floored on its own before it is subtracted. In the last row 9 * 0.8 = 7.2 takes
    // 7 columns and leaves 2, while 7 * 0.5 = 3.5 takes 3 rows and leaves 4, starting at row 3.
    const Case cases[] = {
        {100, 50, 0.25f, 0.25f, 0.1f, 0.1f, 50, 40, 25, 5},
        {100, 3, 0.3333f, 0.0f, 0.0f, 0.0f, 67, 3, 33, 0},
        {9, 7, 0.0f, 0.0f, 0.0f, 0.0f, 9, 7, 0, 0},
        {9, 7, 0.0f, 0.8f, 0.5f, 0.0f, 2, 4, 0, 3},
    };
    for (const Case& c : cases) {
        const test::Image source(c.width, c.height, test::random_pixels(c.width * c.height, 31));
        auto input = test::make_image(test::gpu_queue(), c.width, c.height, source.rgba);
        const auto output = TextureHolder::Crop(input, c.left, c.right, c.top, c.bottom);
        ASSERT_TRUE(output);
        ASSERT_EQ(output->get_width(), static_cast<std::uint64_t>(c.out_width));
        ASSERT_EQ(output->get_height(), static_cast<std::uint64_t>(c.out_height));
        EXPECT_EQ(output->get_pixel_format(), TextureDesc::rgba32float);
        const test::Image result(c.out_width, c.out_height, test::read_image(*output));
        for (int y = 0; y < c.out_height; ++y) {
            for (int x = 0; x < c.out_width; ++x) {
                ASSERT_EQ(result.at(x, y), source.at(x + c.origin_x, y + c.origin_y)) << x << "," << y;
            }
        }
    }
}

TEST(TextureCrop, CutsThatLeaveNothingGiveNoImage)
{
    auto input = random_image(10, 6, 32);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first two rows remove exactly everything: 5 + 5 of 10 columns, then 3 + 3 of 6 rows. NaN
    // needs its own case because every ordered comparison with it is false, so a plain check for
    // cut < 0 does not catch it.
    const std::array<float, 4> cuts[] = {
        {0.5f, 0.5f, 0.0f, 0.0f},
        {0.0f, 0.0f, 0.5f, 0.5f},
        {0.7f, 0.6f, 0.0f, 0.0f},  // crossing cuts would wrap the width
        {0.0f, 0.0f, 1.0f, 0.0f},
        {-0.2f, 0.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, -1.0f},
        {nan, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& cut : cuts) {
        EXPECT_EQ(TextureHolder::Crop(input, cut[0], cut[1], cut[2], cut[3]), nullptr)
            << cut[0] << " " << cut[1] << " " << cut[2] << " " << cut[3];
    }
}

TEST(TextureCrop, ConvertsToTheRequestedPixelFormat)
{
    const auto pixels = test::random_pixels(8 * 4, 33);
    auto input = test::make_image(test::gpu_queue(), 8, 4, pixels);
    const auto output = TextureHolder::Crop(input, 0.0f, 0.0f, 0.0f, 0.0f, TextureDesc::rgba16float);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->get_pixel_format(), TextureDesc::rgba16float);
    // Half floats between 0.5 and 1 lie 2^-11 apart, about 4.9e-4, so the round trip is not exact
    // but stays below this bound for values up to 1.
    EXPECT_LT(test::max_difference(test::read_image(*output), pixels), 1e-3f);
}

TEST(TextureTurns, QuarterTurnsFormTheirGroup)
{
    // Unequal sides make a turn that fails to swap width and height show up.
    const auto pixels = test::random_pixels(5 * 3, 34);
    auto input = test::make_image(test::gpu_queue(), 5, 3, pixels);

    const auto left = TextureHolder::Rotate90(input, rotate_anticlockwise);
    ASSERT_EQ(left->get_width(), 3u);
    ASSERT_EQ(left->get_height(), 5u);
    EXPECT_EQ(test::read_image(*TextureHolder::Rotate90(left, rotate_clockwise)), pixels);

    // Each turn works on the result of the last, so the size goes 5 x 3, 3 x 5, 5 x 3, 3 x 5 and
    // back to 5 x 3.
    Texture turned = input;
    for (int i = 0; i < 4; ++i) {
        turned = TextureHolder::Rotate90(turned, rotate_clockwise);
    }
    EXPECT_EQ(test::read_image(*turned), pixels);

    const auto copy = TextureHolder::Rotate90(input, rotate_none);
    EXPECT_EQ(copy->get_width(), 5u);
    EXPECT_EQ(test::read_image(*copy), pixels);
}

TEST(TextureFlips, MirrorEachAxisAndUndoThemselves)
{
    const test::Image source(5, 3, test::random_pixels(5 * 3, 35));
    auto input = test::make_image(test::gpu_queue(), 5, 3, source.rgba);

    const test::Image mirrored(5, 3, test::read_image(*TextureHolder::Flip(input, flip_horizontal)));
    const test::Image upside_down(5, 3, test::read_image(*TextureHolder::Flip(input, flip_vertical)));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Columns run from 0 to 4 and rows from 0 to 2, so mirrored (1, y) is source (3, y)
            // and the middle column and row stay in place.
            ASSERT_EQ(mirrored.at(x, y), source.at(4 - x, y));
            ASSERT_EQ(upside_down.at(x, y), source.at(x, 2 - y));
        }
    }
    // A flip that did nothing would pass this too. The loop above rules that out for the single
    // axes, and the half turn below for flip_both.
    for (FlipMode mode : {flip_horizontal, flip_vertical, flip_both}) {
        EXPECT_EQ(test::read_image(*TextureHolder::Flip(TextureHolder::Flip(input, mode), mode)), source.rgba)
            << "mode " << mode;
    }
    EXPECT_EQ(test::read_image(*TextureHolder::Flip(input, flip_none)), source.rgba);

    // Two quarter turns take (x, y) to (4 - x, 2 - y), which is what mirroring both axes does.
    const auto half_turn = TextureHolder::Rotate90(TextureHolder::Rotate90(input, rotate_clockwise), rotate_clockwise);
    EXPECT_EQ(test::read_image(*TextureHolder::Flip(input, flip_both)), test::read_image(*half_turn));
}

} // namespace
} // namespace velgrane
