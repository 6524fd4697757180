/*
 * Checks the arithmetic that turns an image extent into a launch: a block size, a grid rounded up
 * to whole blocks and the number of blocks. One function picks the block from the device's work
 * group maximum, the other takes the caller's block. Both must accept an empty extent and throw
 * where the arithmetic cannot give a valid grid. No device is needed, as these are plain
 * functions.
 */
#include "gpu/command_encoder.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace velgrane {
namespace {

struct RuleCase {
    std::uint64_t block_max;
    CommandEncoder::Size extent;
    CommandEncoder::Size block;
    CommandEncoder::Size grid;
    // Compared with threads_in_grid, which despite its name counts blocks.
    std::uint64_t blocks;
};

TEST(ComputeSizeBaseRule, ShapesBlocksByTheWorkGroupMaximumAndRoundsUp)
{
    // In each row the block's width times height equals the maximum. For 1024 that is 64 x 16:
    // 1920 / 64 = 30 columns, and 1080 / 16 = 67.5 rounds up to 68 rows, or 1088 lines. Depth
    // passes through unrounded and is not part of the count, so 33 x 33 x 33 gives 1 * 3 = 3.
    const RuleCase cases[] = {
        {1024, {1920, 1080, 1}, {64, 16, 1}, {1920, 1088, 1}, 30 * 68},
        {256, {1920, 1080, 1}, {16, 16, 1}, {1920, 1088, 1}, 120 * 68},
        {512, {100, 10, 1}, {32, 16, 1}, {128, 16, 1}, 4},
        {2048, {64, 64, 1}, {64, 32, 1}, {64, 64, 1}, 2},
        {128, {17, 9, 1}, {16, 8, 1}, {32, 16, 1}, 4},
        {4096, {1920, 1080, 1}, {128, 32, 1}, {1920, 1088, 1}, 15 * 34},
        {16, {40, 3, 1}, {16, 1, 1}, {48, 3, 1}, 9},
        {1024, {33, 33, 33}, {64, 16, 1}, {64, 48, 33}, 3},
        {256, {0, 0, 1}, {16, 16, 1}, {0, 0, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "block max " << c.block_max << ", extent " << c.extent.width
                                        << "x" << c.extent.height << "x" << c.extent.depth);
        const auto size =
            compute_size_base_rule(c.block_max, c.extent.width, c.extent.height, c.extent.depth);
        EXPECT_EQ(size.block, c.block);
        EXPECT_EQ(size.grid, c.grid);
        EXPECT_EQ(size.threads_in_grid, c.blocks);
    }
}

TEST(ComputeSizeBaseRule, RefusesWhatWouldDivideByZeroOrOverflow)
{
    // All three lie below 16, the smallest maximum that yields a block in the table above.
    for (std::uint64_t block_max : {0u, 1u, 15u}) {
        EXPECT_THROW(compute_size_base_rule(block_max, 64, 36, 1), std::runtime_error) << block_max;
    }
    // Rounded up to a multiple of 16 this would be 2^64, which does not fit in 64 bits; a wrapped
    // sum would pass for a tiny extent.
    const auto huge = std::numeric_limits<std::uint64_t>::max();
    EXPECT_THROW(compute_size_base_rule(256, huge, 1, 1), std::runtime_error);
    EXPECT_THROW(compute_size_base_rule(256, 1, huge, 1), std::runtime_error);
}

TEST(ComputeSizeInBlocks, RoundsUpToTheCallersBlocksCountingThreadsOrBlocks)
{
    struct Case {
        CommandEncoder::Size extent;
        CommandEncoder::Size block;
        bool grid_in_blocks;
        CommandEncoder::Size grid;
        std::uint64_t blocks;
    };
    // The first two rows differ only in the grid's unit: 1080 / 128 rounds up to 9 rows, given as
    // 9 * 128 = 1152 threads or as 9 blocks. The block count is 480 * 9 in both.
    const Case cases[] = {
        {{1920, 1080, 1}, {4, 128, 1}, false, {1920, 1152, 1}, 480 * 9},
        {{1920, 1080, 1}, {4, 128, 1}, true, {480, 9, 1}, 480 * 9},
        {{300, 6, 1}, {128, 4, 1}, false, {384, 8, 1}, 6},
        {{64, 36, 1}, {64, 36, 1}, true, {1, 1, 1}, 1},
        {{0, 0, 1}, {128, 4, 1}, false, {0, 0, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extent.width << "x" << c.extent.height << " in "
                                        << c.block.width << "x" << c.block.height << " blocks " << c.grid_in_blocks);
        const auto size = compute_size_in_blocks(c.extent, c.block, c.grid_in_blocks);
        EXPECT_EQ(size.block, c.block);
        EXPECT_EQ(size.grid, c.grid);
        EXPECT_EQ(size.threads_in_grid, c.blocks);
    }
    EXPECT_THROW(compute_size_in_blocks({64, 36, 1}, {0, 4, 1}, false), std::runtime_error);
    const auto huge = std::numeric_limits<std::uint64_t>::max();
    EXPECT_THROW(compute_size_in_blocks({huge, 1, 1}, {128, 4, 1}, false), std::runtime_error);
}

TEST(ComputeSizeBaseRule, EmptyTextureHasNoExtent)
{
    // A null texture gives 0 for depth too, unlike the empty extents above, which keep a depth of
    // 1.
    EXPECT_EQ(size_of(nullptr), (CommandEncoder::Size{0, 0, 0}));
}

} // namespace
} // namespace velgrane
