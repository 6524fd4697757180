// False colours: the luminance band of every pixel picks one of sixteen palette colours (the
// palette written out here from the colour table), alpha kept; with the scale enabled the
// gradient legend and the scale are laid over the frame's left edge.

#include "assets/overlay_image_cache.h"
#include "kernels/false_colors.h"
#include "tests/kernels/support/film_kernel_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace velgrane {
namespace {

using test::Image;
using test::Rgba;

constexpr std::array<std::array<float, 3>, 16> table = {{
    {0.28f, 0.16f, 0.31f}, {0.16f, 0.36f, 0.53f}, {0.22f, 0.48f, 0.61f}, {0.30f, 0.59f, 0.65f},
    {0.42f, 0.60f, 0.63f}, {0.51f, 0.55f, 0.48f}, {0.48f, 0.70f, 0.35f}, {0.59f, 0.64f, 0.59f},
    {0.84f, 0.53f, 0.50f}, {0.87f, 0.66f, 0.64f}, {0.85f, 0.86f, 0.78f}, {0.95f, 0.93f, 0.52f},
    {1.00f, 0.97f, 0.33f}, {0.95f, 0.65f, 0.23f}, {0.93f, 0.27f, 0.18f}, {0.80f, 0.10f, 0.05f},
}};

TEST(FalseColors, PaletteHoldsTheSixteenColours)
{
    const auto& palette = false_color_palette();
    for (std::size_t i = 0; i < 16; ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_EQ(palette[3 * i + c], table[i][c]) << "entry " << i << " channel " << c;
        }
    }
}

// Pixels of chosen luminance (0.2125 R + 0.7154 G + 0.0721 B) and the entry each must take.
TEST(FalseColors, LuminanceBandPicksThePaletteEntry)
{
    struct Row {
        Rgba color;
        std::size_t entry;
    };
    std::vector<Row> rows = {
        {{0.0f, 0.0f, 0.0f, 1.0f}, 0},
        {{-0.3f, -0.3f, -0.3f, 0.5f}, 0},
        {{0.5f, 0.5f, 0.5f, 1.0f}, 7},
        {{1.2f, 1.2f, 1.2f, 0.25f}, 15},
        {{4.0f, 0.0f, 0.0f, 1.0f}, 12},   // 0.85
        {{0.0f, 1.0f, 0.0f, 1.0f}, 10},   // 0.7154
        {{0.0f, 0.0f, 1.0f, 1.0f}, 1},    // 0.0721
        {{0.0f, 0.0f, 3.0f, 1.0f}, 3},    // 0.2163
    };
    for (std::size_t i = 0; i < 15; ++i) {
        const float l = (float(i) + 0.5f) / 15.0f;
        rows.push_back({{l, l, l, 1.0f}, i});
    }
    Image source = test::uniform_image({0.0f, 0.0f, 0.0f, 1.0f}, rows.size(), 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        source.set(i, 0, rows[i].color);
    }
    FalseColorsKernel kernel(test::gpu_queue(), false, nullptr, nullptr, true, "");
    const Image out = test::run_film_kernel(kernel, source);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        const Rgba got = out.at(i, 0);
        const auto& want = table[rows[i].entry];
        EXPECT_EQ(got[0], want[0]);
        EXPECT_EQ(got[1], want[1]);
        EXPECT_EQ(got[2], want[2]);
        EXPECT_EQ(got[3], rows[i].color[3]);
    }
}

// With the scale the built-in legend covers the left edge of a 64 x 36 frame (the gradient bar
// and the scale panel lie in the left 223 of 3840 columns); the rest is the plain mapping.
TEST(FalseColors, ScaleLaysTheLegendAtTheLeftEdge)
{
    const Image source = test::random_image(51);
    FalseColorsKernel plain(test::gpu_queue(), false, nullptr, nullptr, true, "");
    const Image mapped = test::run_film_kernel(plain, source);
    FalseColorsKernel with_scale(test::gpu_queue(), true, nullptr, nullptr, true, "");
    const Image out = test::run_film_kernel(with_scale, source);
    ASSERT_TRUE(with_scale.get_fitted_overlay());
    EXPECT_EQ(with_scale.get_fitted_overlay()->get_width(), 64u);
    ASSERT_TRUE(with_scale.get_scale_overlay()->get_fitted_overlay());

    std::size_t legend_differs = 0;
    for (std::uint64_t y = 0; y < 36; ++y) {
        for (std::uint64_t x = 0; x < 64; ++x) {
            // The legend is laid at opacity 1, which makes every pixel opaque.
            Rgba colour = mapped.at(x, y);
            colour[3] = 1.0f;
            if (x >= 6) {
                EXPECT_EQ(out.at(x, y), colour) << "x " << x << " y " << y;
            } else if (out.at(x, y) != colour) {
                ++legend_differs;
            }
        }
    }
    EXPECT_GT(legend_differs, 36u);
}

TEST(FalseColors, MirrorModeSetsTheOverlayFlips)
{
    struct Row {
        std::int32_t mode;
        bool h, v;
    };
    for (const Row r : {Row{0, false, false}, Row{999, true, false}, Row{1000, false, true}, Row{7, false, false}}) {
        overlay::mirror_mode = r.mode;
        const auto options = FalseColorsKernel::overlay_options();
        EXPECT_EQ(options.is_h_flipped, r.h) << r.mode;
        EXPECT_EQ(options.is_v_flipped, r.v) << r.mode;
        EXPECT_EQ(options.opacity, 1.0f);
    }
    overlay::mirror_mode = 0;
}

} // namespace
} // namespace velgrane
