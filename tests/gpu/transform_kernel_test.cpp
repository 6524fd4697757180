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
