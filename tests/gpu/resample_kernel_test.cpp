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

// The items of a runs kernel over an extent: one per run of `width` columns and `rows` rows.
CommandEncoder::Size run_grid(const CommandEncoder::Size& extent, std::uint64_t width, std::uint64_t rows)
{
    return {(extent.width + width - 1) / width, (extent.height + rows - 1) / rows, 1};
}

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
    for (const int mode : {VLGR_Bicubic, VLGR_BoxAverage}) {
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

// The bicubic resize in runs of outputs (what a reduction by two to 2.25 in x takes) against
// the texel-by-texel kernel and the host formula: through the resizer at reductions it takes
// (widths ending in a short run, down to a run of one texel; heights reduced, kept and
// enlarged), and launched itself at sizes it reads texel by texel or that hold few taps.
TEST(ResampleKernel, BicubicRunsGiveTheTexelByTexelResult)
{
    struct Case {
        int source_width, source_height, width, height;
        bool direct_launch;
    };
    const Case cases[] = {
        {161, 43, 75, 21, false}, // x by 2.16, y by 2.1
        {161, 43, 81, 43, false}, // x by exactly 2, y kept
        {145, 37, 65, 50, false}, // x by 2.25 (the widest spread taken), a last run of one; y enlarged
        {129, 9, 64, 4, false},   // whole runs; four rows, one item high
        {161, 43, 50, 14, true},  // x by 3.3: spread past the run's span, read texel by texel
        {40, 30, 97, 61, true},   // enlarged
        {40, 30, 40, 30, true},   // same size
        {40, 30, 1, 5, true},     // one texel wide
        {40, 30, 19, 1, false},   // one texel high
    };
    for (const Case c : cases) {
        const test::Image source(c.source_width, c.source_height,
            test::random_pixels(static_cast<std::size_t>(c.source_width * c.source_height), 31));
        auto input = test::make_image(test::gpu_queue(), source.width, source.height, source.rgba);
        const auto blank = std::vector<float>(static_cast<std::size_t>(c.width * c.height) * 4, -1.0f);
        auto output = test::make_image(test::gpu_queue(), c.width, c.height, blank);
        const auto extent = CommandEncoder::Size{
            static_cast<std::uint64_t>(c.width), static_cast<std::uint64_t>(c.height), 1};
        EXPECT_EQ(bicubic_takes_runs(static_cast<std::uint64_t>(c.source_width), extent.width), !c.direct_launch)
            << c.source_width << " into " << c.width;
        if (c.direct_launch) {
            Function runs(test::gpu_queue(), "kernel_bicubic_runs", true);
            runs.execute(run_grid(extent, VLGR_RESAMPLE_RUN_WIDTH, VLGR_RESAMPLE_RUN_ROWS), {4, 2, 1},
                [&](CommandEncoder& encoder) {
                    encoder.set(input, 0);
                    encoder.set(output, 1);
                });
        } else {
            ResampleKernel(test::gpu_queue(), input, output, VLGR_Bicubic).process();
        }
        const auto result = test::read_image(*output);
        const auto expected = test::resample(source, c.width, c.height, VLGR_Bicubic);
        EXPECT_LT(test::max_difference(result, expected.rgba), 3e-5f)
            << c.source_width << "x" << c.source_height << " into " << c.width << "x" << c.height;

        auto texel_by_texel = test::make_image(test::gpu_queue(), c.width, c.height, blank);
        Function direct(test::gpu_queue(), resample_kernel_name(VLGR_Bicubic), true);
        direct.execute(extent, {2 * VLGR_RESAMPLE_BLOCK_WIDTH, VLGR_RESAMPLE_BLOCK_HEIGHT, 1},
            [&](CommandEncoder& encoder) {
                encoder.set(input, 0);
                encoder.set(texel_by_texel, 1);
            });
        EXPECT_EQ(test::max_difference(result, test::read_image(*texel_by_texel)), 0.0f)
            << c.source_width << "x" << c.source_height << " into " << c.width << "x" << c.height;
    }
}

// The bilinear resize in runs of outputs against the tiled kernel the resizer launched before
// (same bits) and the host formula: reductions by 1.5 and 1.9, odd sizes, enlargements, a last
// run and a last group of rows shorter than a run, one-texel destinations and sources, and both
// sides of the reduction by two along each axis, and reductions by two and five (where the
// tile's taps no longer fit and it reads them from the image). Each case runs through the
// resizer and, launched itself in blocks of another shape.
TEST(ResampleKernel, BilinearRunsGiveTheTiledResult)
{
    struct Case {
        int source_width, source_height, width, height;
    };
    const Case cases[] = {
        {121, 61, 81, 41},     // by exactly 1.5; short last run and rows
        {153, 77, 81, 41},     // by exactly 1.9
        {97, 53, 67, 37},      // odd sizes, by about 1.45
        {129, 65, 64, 33},     // x by 2.03, y by 2 corner to corner
        {61, 20, 41, 45},      // x by 1.5, y enlarged
        {40, 30, 97, 61},      // enlarged
        {40, 30, 40, 30},      // same size
        {40, 30, 1, 17},       // one texel wide
        {40, 30, 23, 1},       // one texel high
        {1, 1, 5, 3},          // one source texel
        {159, 42, 80, 21},     // x just under two, y by two
        {160, 41, 80, 21},     // x by two, y just under
        {160, 42, 80, 21},     // both by two
        {255, 49, 128, 32},    // x by two, y by 1.55: whole runs and rows
        {321, 97, 65, 64},     // x by five, a last run of one column; y by 1.5
    };
    const auto u = [](int v) { return static_cast<std::uint64_t>(v); };
    for (const Case c : cases) {
        const auto name = std::to_string(c.source_width) + "x" + std::to_string(c.source_height) + " into "
            + std::to_string(c.width) + "x" + std::to_string(c.height);
        const test::Image source(c.source_width, c.source_height,
            test::random_pixels(static_cast<std::size_t>(c.source_width * c.source_height), 33));
        auto input = test::make_image(test::gpu_queue(), source.width, source.height, source.rgba);
        const auto blank = std::vector<float>(static_cast<std::size_t>(c.width * c.height) * 4, -1.0f);
        const auto extent = CommandEncoder::Size{u(c.width), u(c.height), 1};

        auto tiled = test::make_image(test::gpu_queue(), c.width, c.height, blank);
        Function tile(test::gpu_queue(), resample_kernel_name(VLGR_Bilinear), true);
        tile.execute(extent, {VLGR_RESAMPLE_BLOCK_WIDTH, VLGR_RESAMPLE_BLOCK_HEIGHT, 1}, [&](CommandEncoder& encoder) {
            encoder.set(input, 0);
            encoder.set(tiled, 1);
        });
        const auto expected = test::read_image(*tiled);
        EXPECT_LT(test::max_difference(expected, test::resample(source, c.width, c.height, VLGR_Bilinear).rgba),
            3e-5f)
            << name;

        auto resized = test::make_image(test::gpu_queue(), c.width, c.height, blank);
        ResampleKernel(test::gpu_queue(), input, resized, VLGR_Bilinear).process();
        EXPECT_EQ(test::max_difference(test::read_image(*resized), expected), 0.0f) << name << " resized";

        auto in_runs = test::make_image(test::gpu_queue(), c.width, c.height, blank);
        Function runs(test::gpu_queue(), "kernel_bilinear_runs", true);
        runs.execute(run_grid(extent, VLGR_BILINEAR_RUN_WIDTH, VLGR_BILINEAR_RUN_ROWS), {3, 2, 1},
            [&](CommandEncoder& encoder) {
                encoder.set(input, 0);
                encoder.set(in_runs, 1);
            });
        EXPECT_EQ(test::max_difference(test::read_image(*in_runs), expected), 0.0f) << name << " in runs";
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
