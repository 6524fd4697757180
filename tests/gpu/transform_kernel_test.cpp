#include "gpu/function.h"
#include "gpu/kernels/transformation_tile.h"
#include "gpu/overscan_mask.h"
#include "gpu/texture_holder.h"
#include "gpu/transform_kernel.h"
#include "tests/gpu/image_reference.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace velgrane {
namespace {

constexpr int w = 12;
constexpr int h = 7;
const test::Rgba opaque_black{0.0f, 0.0f, 0.0f, 1.0f};

test::Image transformed(const std::vector<float>& pixels, const TransformKernel::Options& options)
{
    auto source = test::make_image(test::gpu_queue(), w, h, pixels);
    auto destination = test::make_image(test::gpu_queue(), w, h, std::vector<float>(w * h * 4, -1.0f));
    TransformKernel(test::gpu_queue(), options, source, destination).process();
    return {w, h, test::read_image(*destination)};
}

TEST(TransformKernel, IdentityOptionsCopyAndAHalfTurnMirrorsBothAxes)
{
    const auto pixels = test::random_pixels(w * h, 101);
    EXPECT_LT(test::max_difference(transformed(pixels, {}).rgba, pixels), 1e-5f);

    auto source = test::make_image(test::gpu_queue(), w, h, pixels);
    const auto mirrored = test::read_image(*TextureHolder::Flip(source, flip_both));
    EXPECT_LT(test::max_difference(transformed(pixels, {0.0f, 0.0f, std::numbers::pi_v<float>, 1.0f, 1.0f}).rgba,
                  mirrored),
        1e-4f);
}

TEST(TransformKernel, WhatFallsOutsideTheSourceIsOpaqueBlack)
{
    const auto pixels = test::random_pixels(w * h, 102);
    const test::Image source(w, h, pixels);

    // Shifted by 0.4 of the width: the left part shows the source's right part.
    const auto shifted = transformed(pixels, {0.4f, 0.0f, 0.0f, 1.0f, 1.0f});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(w - 1) + 0.4f;
            // Inside while the position rounds to one of the source's texels.
            if (u * static_cast<float>(w - 1) >= static_cast<float>(w) - 0.5f) {
                ASSERT_EQ(shifted.at(x, y), opaque_black) << x << "," << y;
            } else {
                const auto expected = test::sampler_linear(source,
                    (u * static_cast<float>(w - 1) + 0.5f) / static_cast<float>(w),
                    (static_cast<float>(y) + 0.5f) / static_cast<float>(h));
                for (int c = 0; c < 4; ++c) {
                    ASSERT_NEAR(shifted.at(x, y)[c], expected[c], 1e-4f) << x << "," << y;
                }
            }
        }
    }

    // Half the scale: a shrunk picture inside a black frame. No scale at all shrinks it to
    // nothing rather than dividing by zero.
    for (float scale : {0.5f, 0.0f, -1.0f}) {
        const auto shrunk = transformed(pixels, {0.0f, 0.0f, 0.0f, scale, scale});
        for (auto [x, y] : {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1}}) {
            EXPECT_EQ(shrunk.at(x, y), opaque_black) << "scale " << scale << " at " << x << "," << y;
        }
        for (float v : shrunk.rgba) {
            ASSERT_FALSE(std::isnan(v)) << "scale " << scale;
        }
    }
}

// The drawing written from its definition: destination texel (gx, gy) maps through the shift,
// the aspect-corrected turn and the scale onto a position p that runs corner to corner over the
// source; inside (p rounds to a source texel) the linear, mirrored-repeat read there, else
// opaque black. Pixels within a hair of the inside edge are not compared.
struct Expected {
    test::Rgba colour;
    bool near_edge;
};

Expected expected_texel(const test::Image& source, int width, int height, const TransformKernel::Options& o,
    int gx, int gy)
{
    const float kx = o.scale_x > 0.0f ? o.scale_x : 0.00001f;
    const float ky = o.scale_y > 0.0f ? o.scale_y : 0.00001f;
    const float aspect = (static_cast<float>(width) * kx) / (static_cast<float>(height) * ky);
    const float u = test::edge_ratio(gx, width) + o.x - 0.5f;
    const float v = (test::edge_ratio(gy, height) + o.y - 0.5f) / aspect;
    const float c = std::cos(o.angle);
    const float s = std::sin(o.angle);
    const float tx = ((c * u + s * v) / kx + 0.5f) * static_cast<float>(source.width - 1);
    const float ty = ((-s * u + c * v) / ky * aspect + 0.5f) * static_cast<float>(source.height - 1);
    const float margin = std::min({tx + 0.5f, static_cast<float>(source.width) - 0.5f - tx, ty + 0.5f,
        static_cast<float>(source.height) - 0.5f - ty});
    if (margin <= 0.0f) {
        return {opaque_black, margin > -1e-3f};
    }
    return {test::sampler_linear(source, (tx + 0.5f) / static_cast<float>(source.width),
                (ty + 0.5f) / static_cast<float>(source.height)),
        margin < 1e-3f};
}

TEST(TransformKernel, ReadsTheSourceLinearlyAtEveryZoomTurnAndSize)
{
    struct Case {
        const char* what;
        int sw, sh; // source
        int dw, dh; // destination
        TransformKernel::Options options;
    };
    // Blocks are 32 x 16 texels: none of these sizes is a whole number of blocks. The strong
    // shrinks cover more source than a block's tile holds, so their blocks read the source
    // directly; the shifts put blocks wholly or partly beside the source.
    const float pi = std::numbers::pi_v<float>;
    for (const Case& c : {
             Case{"zoom in", 37, 23, 37, 23, {0.05f, -0.1f, 0.0f, 2.5f, 2.5f}},
             Case{"shrink to 0.7 as the gate does", 70, 41, 70, 41, {-0.02f, 0.03f, 0.0f, 0.7f, 0.7f}},
             Case{"turned, unequal scales", 70, 41, 70, 41, {0.1f, -0.2f, 0.3f, 0.8f, 1.2f}},
             Case{"quarter turn", 37, 23, 37, 23, {0.0f, 0.0f, pi / 2.0f, 1.0f, 1.0f}},
             Case{"turned by a hair: a cosine of 1, a sine of 2e-4", 83, 45, 83, 45, {0.01f, 0.02f, 2e-4f, 1.0f, 1.0f}},
             Case{"half turn shifted", 70, 41, 70, 41, {0.3f, 0.2f, pi, 1.1f, 0.9f}},
             Case{"turned by 45 degrees and shrunk", 70, 41, 70, 41, {0.0f, 0.0f, pi / 4.0f, 0.6f, 0.6f}},
             Case{"strong shrink", 70, 41, 70, 41, {0.0f, 0.0f, 0.2f, 0.02f, 0.03f}},
             Case{"shrink with a shift past the edge", 70, 41, 70, 41, {0.4f, 0.0f, 0.0f, 0.5f, 0.5f}},
             Case{"larger source", 90, 50, 45, 33, {0.05f, 0.0f, 0.1f, 1.3f, 1.3f}},
             Case{"smaller source", 20, 12, 70, 41, {0.0f, 0.05f, 0.0f, 0.9f, 0.9f}},
             // Unturned runs of 16 whose end lanes lie just inside an edge of the source.
             Case{"a run ending in the source's last half texel", 86, 41, 80, 41, {0.003f, 0.0f, 0.0f, 1.0f, 1.0f}},
             Case{"a run whose last lane alone is inside", 86, 41, 80, 41, {-0.388f, 0.0f, 0.0f, 1.0f, 1.0f}},
             Case{"a run whose first lane alone is inside", 86, 41, 80, 41, {0.1925f, 0.0f, 0.0f, 1.0f, 1.0f}},
         }) {
        SCOPED_TRACE(c.what);
        const auto pixels = test::random_pixels(static_cast<std::size_t>(c.sw * c.sh), 104);
        const test::Image source(c.sw, c.sh, pixels);
        auto input = test::make_image(test::gpu_queue(), c.sw, c.sh, pixels);
        auto output = test::make_image(
            test::gpu_queue(), c.dw, c.dh, std::vector<float>(static_cast<std::size_t>(c.dw * c.dh) * 4, -1.0f));
        TransformKernel(test::gpu_queue(), c.options, input, output).process();
        const test::Image actual(c.dw, c.dh, test::read_image(*output));
        int compared = 0;
        int inside = 0;
        for (int y = 0; y < c.dh; ++y) {
            for (int x = 0; x < c.dw; ++x) {
                const Expected e = expected_texel(source, c.dw, c.dh, c.options, x, y);
                if (e.near_edge) {
                    continue;
                }
                ++compared;
                inside += e.colour != opaque_black ? 1 : 0;
                for (int ch = 0; ch < 4; ++ch) {
                    ASSERT_NEAR(actual.at(x, y)[ch], e.colour[ch], 1e-4f) << x << "," << y << " channel " << ch;
                }
            }
        }
        EXPECT_GT(compared, c.dw * c.dh * 9 / 10);
        EXPECT_GT(inside, 0);
    }
}

// The tiled blocks' launch, by which every transform was drawn before unturned ones took runs
// down a column.
std::vector<float> drawn_by_tiled_blocks(
    const std::shared_ptr<TextureHolder>& source, int dw, int dh, const TransformKernel::Options& o)
{
    auto output = test::make_image(
        test::gpu_queue(), dw, dh, std::vector<float>(static_cast<std::size_t>(dw * dh) * 4, -1.0f));
    const CommandEncoder::Size runs{static_cast<std::uint64_t>((dw + 15) / 16), static_cast<std::uint64_t>(dh), 1};
    Function(test::gpu_queue(), "kernel_transformation")
        .execute(runs, {VLGR_TRANSFORMATION_BLOCK_RUNS, VLGR_TRANSFORMATION_BLOCK_ROWS, 1}, [&](CommandEncoder& encoder) {
            encoder.set_from(0, source, output, o.scale_x, o.scale_y, o.x, o.y, std::cos(o.angle), std::sin(o.angle));
        });
    return test::read_image(*output);
}

TEST(TransformKernel, UnturnedRunsDownAColumnDrawWhatTheTiledBlocksDraw)
{
    struct Case {
        const char* what;
        int sw, sh; // source
        int dw, dh; // destination
        TransformKernel::Options options;
    };
    // Runs go sixteen rows down a column: none of these heights is a whole number of them, and
    // no width a whole number of runs. Edge runs and wide spans are taken lane by lane.
    for (const Case& c : {
             Case{"the gate's shift", 83, 45, 83, 45, {-0.0123f, 0.0456f, 0.0f, 1.0f, 1.0f}},
             Case{"runs wholly beside the source on the left", 83, 45, 83, 45, {-0.35f, 0.0f, 0.0f, 1.0f, 1.0f}},
             Case{"runs wholly beside the source on the right", 83, 45, 83, 45, {0.41f, 0.0f, 0.0f, 1.0f, 1.0f}},
             // Lane 0 of the first run at -0.75; lane 15 of the fifth at 82.7 of 83 columns.
             Case{"a run's first lane left of the source", 83, 45, 83, 45, {-0.0091f, 0.0f, 0.0f, 1.0f, 1.0f}},
             Case{"a run's last lane right of the source", 83, 45, 83, 45, {0.0451f, 0.0f, 0.0f, 1.0f, 1.0f}},
             // Rows at y - 0.45 and y + 0.45, the first and last inside; at y + 0.6, the last outside.
             Case{"a row within half a texel above the source", 83, 45, 83, 45, {0.0f, -0.0102f, 0.0f, 1.0f, 1.0f}},
             Case{"a row within half a texel below the source", 83, 45, 83, 45, {0.0f, 0.0102f, 0.0f, 1.0f, 1.0f}},
             Case{"a row half a texel below the source", 83, 45, 83, 45, {0.0f, 0.0136f, 0.0f, 1.0f, 1.0f}},
             Case{"rows beyond the top and bottom", 83, 45, 83, 45, {0.03f, 0.3f, 0.0f, 1.0f, 1.0f}},
             Case{"shrunk in y: rows skipped", 83, 45, 83, 45, {0.02f, 0.01f, 0.0f, 1.0f, 0.4f}},
             Case{"stretched in y: rows shared by runs", 83, 45, 83, 45, {-0.02f, 0.05f, 0.0f, 1.0f, 2.5f}},
             Case{"a taller source", 83, 70, 83, 37, {0.015f, -0.02f, 0.0f, 1.0f, 1.0f}},
             Case{"a shorter source", 83, 20, 83, 51, {0.015f, 0.02f, 0.0f, 1.0f, 1.0f}},
             Case{"no shift: the taps' columns land on the source's own", 83, 45, 83, 45, {0.0f, 0.0f, 0.0f, 1.0f, 1.0f}},
             Case{"zoomed in x", 83, 45, 83, 45, {0.02f, -0.01f, 0.0f, 2.5f, 1.0f}},
             Case{"shrunk to 0.7", 83, 45, 83, 45, {-0.02f, 0.03f, 0.0f, 0.7f, 0.7f}},
             Case{"shrunk to 0.53: a run's taps span 31 columns", 83, 45, 83, 45, {0.01f, 0.0f, 0.0f, 0.53f, 1.0f}},
             Case{"shrunk to 0.45: too wide a span for runs", 83, 45, 83, 45, {0.01f, 0.0f, 0.0f, 0.45f, 1.0f}},
             Case{"a wider source", 120, 45, 83, 45, {0.01f, 0.02f, 0.0f, 1.1f, 1.0f}},
             Case{"a narrower source", 50, 45, 83, 45, {0.01f, 0.02f, 0.0f, 0.9f, 1.0f}},
             Case{"narrower than one run and its right tap", 16, 9, 16, 9, {0.01f, 0.0f, 0.0f, 1.0f, 1.0f}},
             Case{"one texel wide", 1, 9, 1, 9, {0.0f, 0.1f, 0.0f, 1.0f, 1.0f}},
         }) {
        SCOPED_TRACE(c.what);
        const auto pixels = test::random_pixels(static_cast<std::size_t>(c.sw * c.sh), 105);
        auto input = test::make_image(test::gpu_queue(), c.sw, c.sh, pixels);
        auto output = test::make_image(
            test::gpu_queue(), c.dw, c.dh, std::vector<float>(static_cast<std::size_t>(c.dw * c.dh) * 4, -1.0f));
        TransformKernel(test::gpu_queue(), c.options, input, output).process();
        const auto actual = test::read_image(*output);
        const auto expected = drawn_by_tiled_blocks(input, c.dw, c.dh, c.options);
        ASSERT_EQ(actual.size(), expected.size());
        // The library is built with unsafe maths, so a division the runs down a column hold across
        // rows may become a product with its reciprocal: a position then moves by an ulp, and the
        // mix (weights from the position, texels in [0, 1]) by as much. Two ulps of the source's
        // largest position; every texel still falls on the same side of the source's edges.
        const float tolerance = std::ldexp(1.0f, std::ilogb(static_cast<float>(std::max(c.sw, c.sh))) - 22);
        int inside = 0;
        for (std::size_t i = 0; i < actual.size(); ++i) {
            const int texel = static_cast<int>(i / 4);
            ASSERT_NEAR(actual[i], expected[i], tolerance) << texel % c.dw << "," << texel / c.dw << " channel " << i % 4;
            inside += i % 4 == 0 && expected[i] != 0.0f ? 1 : 0;
        }
        EXPECT_GT(inside, 0);
    }
}

TEST(TransformKernel, InPlaceEqualsSeparateAndNoDestinationDoesNothing)
{
    const auto pixels = test::random_pixels(w * h, 103);
    const TransformKernel::Options options{0.1f, -0.2f, 0.3f, 0.8f, 1.2f};
    auto image = test::make_image(test::gpu_queue(), w, h, pixels);
    TransformKernel in_place(test::gpu_queue(), options, image, image);
    in_place.process();
    EXPECT_EQ(test::read_image(*image), transformed(pixels, options).rgba);

    auto source = test::make_image(test::gpu_queue(), w, h, pixels);
    EXPECT_NO_THROW(TransformKernel(test::gpu_queue(), options, source, nullptr).process());
}

TEST(OverscanMask, ListenersStayCallableInTheirOrderAsMoreAreAdded)
{
    OverscanMask holder;
    EXPECT_FALSE(holder.get_overscan_mask());
    std::string calls;
    auto& first = holder.add_overscan_mask_listener([&] { calls += "a"; });
    for (int i = 0; i < 100; ++i) {
        holder.add_overscan_mask_listener([&] { calls += "b"; });
    }
    first();
    EXPECT_EQ(calls, "a");

    calls.clear();
    auto mask = test::make_image(test::gpu_queue(), 2, 2, std::vector<float>(16, 1.0f));
    holder.set_overscan_mask(mask);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(holder.get_overscan_mask(), mask);
    for (const auto& listener : holder.get_overscan_mask_listeners()) {
        listener();
    }
    EXPECT_EQ(calls, "a" + std::string(100, 'b'));

    holder.add_overscan_mask_listener({});
    EXPECT_THROW(holder.get_overscan_mask_listeners().back()(), std::bad_function_call);
}

} // namespace
} // namespace velgrane
