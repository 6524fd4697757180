// The overlay: the fit inside the destination with the aspect ratio kept and the centring
// offset, the composite by the overlay's alpha and the opacity, the mirroring, and the frame
// passed through when no overlay is fitted.

#include "kernels/overlay.h"
#include "tests/kernels/support/film_kernel_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velgrane {
namespace {

using test::Image;
using test::Rgba;

TEST(Overlay, FitsInsideTheDestinationAndCentres)
{
    struct Row {
        std::uint64_t dw, dh, ow, oh;
        std::uint64_t width, height;
        float ox, oy;
    };
    const std::vector<Row> rows = {
        {1920, 1080, 3840, 2160, 1920, 1080, 0.0f, 0.0f},
        {4096, 2160, 3840, 2160, 3840, 2160, 128.0f, 0.0f},
        {1920, 1440, 3840, 2160, 1920, 1080, 0.0f, 180.0f},
        {64, 36, 16, 16, 36, 36, 14.0f, 0.0f},
        {65, 36, 16, 16, 36, 36, 14.5f, 0.0f},
        {64, 36, 32, 8, 64, 16, 0.0f, 10.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.ow << "x" << r.oh << " on " << r.dw << "x" << r.dh);
        const auto f = OverlayKernel::fit(r.dw, r.dh, r.ow, r.oh);
        EXPECT_EQ(f.width, r.width);
        EXPECT_EQ(f.height, r.height);
        EXPECT_EQ(f.offset.x.get(), r.ox);
        EXPECT_EQ(f.offset.y.get(), r.oy);
    }
}

// An overlay 16 x 9, fitted at 4x onto a 64 x 36 frame from its top-left corner: an opaque blue
// block in the four left columns, an opaque green band in the two top rows of the rest, and a
// half-transparent red elsewhere.
Image overlay_image()
{
    Image image = test::uniform_image({1.0f, 0.0f, 0.0f, 0.5f}, 16, 9);
    for (std::uint64_t y = 0; y < 9; ++y) {
        for (std::uint64_t x = 0; x < 16; ++x) {
            if (x < 4) {
                image.set(x, y, {0.0f, 0.0f, 1.0f, 1.0f});
            } else if (y < 2) {
                image.set(x, y, {0.0f, 1.0f, 0.0f, 1.0f});
            }
        }
    }
    return image;
}

Image run_overlay(const OverlayKernel::Options& options, const Image& source, bool with_overlay = true)
{
    const Image o = overlay_image();
    auto texture = with_overlay ? test::make_image(test::gpu_queue(), o.width, o.height, o.rgba) : nullptr;
    OverlayKernel kernel(test::gpu_queue(), nullptr, nullptr, texture, options, VLGR_Bilinear, true, "");
    return test::run_film_kernel(kernel, source);
}

// base + (overlay - base) x overlay alpha, then the normal blend of that over the base at the
// opacity.
Rgba composite(const Rgba& base, const Rgba& over, float opacity)
{
    Rgba mixed{};
    for (int c = 0; c < 4; ++c) {
        mixed[c] = base[c] + (over[c] - base[c]) * over[3];
    }
    const float a = opacity + base[3] * (1.0f - opacity);
    const float div = a > 0.0f ? a : a + 1.0f;
    Rgba out{};
    for (int c = 0; c < 3; ++c) {
        const float n = std::clamp((mixed[c] * opacity + base[c] * base[3] * (1.0f - opacity)) / div, 0.0f, 1.0f);
        out[c] = base[c] + (n - base[c]) * opacity;
    }
    out[3] = std::clamp(a, 0.0f, 1.0f);
    return out;
}

// Colours are compared where the resampled overlay is uniform under either sampling
// convention (corners on corners, or texel centres); the blends between the blocks are skipped.
TEST(Overlay, CompositesTheFittedOverlayAndMirrorsIt)
{
    const Image source = test::uniform_image({0.2f, 0.4f, 0.6f, 1.0f});
    const Rgba blue = composite(source.at(0, 0), {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f);
    const Rgba green = composite(source.at(0, 0), {0.0f, 1.0f, 0.0f, 1.0f}, 1.0f);
    const Rgba red = composite(source.at(0, 0), {1.0f, 0.0f, 0.0f, 0.5f}, 1.0f);
    for (const bool h : {false, true}) {
        for (const bool v : {false, true}) {
            SCOPED_TRACE(testing::Message() << "h " << h << " v " << v);
            const Image out = run_overlay({1.0f, h, v}, source);
            Image expected = out;
            std::size_t checked = 0;
            for (std::uint64_t y = 0; y < 36; ++y) {
                for (std::uint64_t x = 0; x < 64; ++x) {
                    const float fx = float(h ? 63 - x : x);
                    const float fy = float(v ? 35 - y : y);
                    const float x_lo = std::min(fx * 15.0f / 63.0f, (fx + 0.5f) / 4.0f - 0.5f);
                    const float x_hi = std::max(fx * 15.0f / 63.0f, (fx + 0.5f) / 4.0f - 0.5f);
                    const float y_lo = std::min(fy * 8.0f / 35.0f, (fy + 0.5f) / 4.0f - 0.5f);
                    const float y_hi = std::max(fy * 8.0f / 35.0f, (fy + 0.5f) / 4.0f - 0.5f);
                    if (x_hi <= 3.0f) {
                        expected.set(x, y, blue);
                    } else if (x_lo >= 4.0f && y_hi <= 1.0f) {
                        expected.set(x, y, green);
                    } else if (x_lo >= 4.0f && y_lo >= 2.0f) {
                        expected.set(x, y, red);
                    } else {
                        continue;
                    }
                    ++checked;
                }
            }
            EXPECT_GT(checked, 64u * 36u / 2u);
            EXPECT_TRUE(test::images_near(out, expected, 2e-3f));
        }
    }
}

TEST(Overlay, OpacityZeroOrNoOverlayGivesTheSource)
{
    const Image source = test::random_image(41);
    Image opaque = source;
    for (std::size_t i = 3; i < opaque.rgba.size(); i += 4) {
        opaque.rgba[i] = 1.0f;
    }
    EXPECT_TRUE(test::images_near(run_overlay({0.0f, false, false}, opaque), opaque, 1e-6f));
    EXPECT_TRUE(test::images_near(run_overlay({1.0f, false, false}, source, false), source, 0.0f));
}

} // namespace
} // namespace velgrane
