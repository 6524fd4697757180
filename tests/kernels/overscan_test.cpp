// The overscan pass: where the picture goes in the gate, the overlay with the neighbouring
// frames above and below, the fallbacks, mask publication, the quarter-turned orientation and
// a defined mask. One test writes a full-size default frame for a person to look at.

#include "assets/gate_repo.h"
#include "gpu/texture_holder.h"
#include "gpu/transform_kernel.h"
#include "kernels/overscan.h"
#include "kernels/overscan_assembler.h"
#include "kernels/vignette.h"
#include "tests/kernels/support/film_kernel_fixture.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

namespace velgrane {
namespace {

using test::Image;
using test::Rgba;

State gate_state()
{
    State state = test::test_state();
    state.overscan.enabled = true;
    state.vignette_options.enabled = true;
    return state;
}

std::shared_ptr<TextureHolder> upload(const Image& image)
{
    return test::make_image(test::gpu_queue(), image.width, image.height, image.rgba);
}

Image download(const std::shared_ptr<TextureHolder>& texture)
{
    return Image{texture->get_width(), texture->get_height(), test::read_image(*texture)};
}

TextureDesc frame_desc(std::uint64_t width, std::uint64_t height)
{
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    return desc;
}

// The fit scale of the gate window wx x wy laid with an image image_w wide across a frame of
// w x h, for a window centred at (cx, cy) of the gate image, written from its definition.
float host_fit(float w, float h, float image_w, float wx, float wy, float cx, float cy)
{
    const float r = w / image_w;
    const float sx = w / (wx * r);
    const float sy = h / (wy * r);
    const float s = sy > sx ? sy : sx;
    const float a = 1.0f + std::sqrt(std::fabs(cx - 0.5f));
    const float b = 1.0f + std::sqrt(std::fabs(cy - 0.5f));
    return s * (b > a ? b : a);
}

TEST(OverscanPlacement, ThePictureMovesByTheWindowCentreFadingWithTheScale)
{
    const auto format = gate_repo::instance().get(gate_repo::default_key());
    ASSERT_TRUE(format);
    // Academy gate: window 620..3490 x 50..2204 of 4096 x 2254.
    const float cx = (620.0f + 3490.0f) / 2.0f / 4096.0f - 0.5f;
    const float cy = (50.0f + 2204.0f) / 2.0f / 2254.0f - 0.5f;
    const float g = host_fit(64.0f, 36.0f, 2870.0f, 2870.0f, 2154.0f, cx + 0.5f, cy + 0.5f);
    ASSERT_GT(g, 1.0f);

    struct Case {
        const char* name;
        float scale;
        float offset_x, offset_y;
        bool flip;
        int orientation;
        float x, y; // expected shift
    };
    const float ox = 0.5f * 40.0f / 100.0f; // offset_x 40 of -100..100 onto -0.5..0.5
    const float oy = -0.5f * 20.0f / 100.0f;
    const float half = (g - (1.0f + (g - 1.0f) * 0.5f)) / (g - 1.0f);
    const Case cases[] = {
        {"default", 0.0f, 0.0f, 0.0f, false, 0, cx, cy},
        {"flipped", 0.0f, 0.0f, 0.0f, true, 0, -cx, cy},
        {"scale at its maximum", 100.0f, 40.0f, -20.0f, false, 0, ox, oy + cy},
        {"half scale", 50.0f, 40.0f, -20.0f, false, 0, ox + cx * half, oy + cy},
        {"turned", 0.0f, 40.0f, -20.0f, false, 1, oy + cx, ox + cy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        states::Overscan options;
        options.scale.value = c.scale;
        options.offset_x.value = c.offset_x;
        options.offset_y.value = c.offset_y;
        options.flip = c.flip;
        options.film_orientation = c.orientation;
        const auto p = OverscanKernel::placement(options, format->geometry, frame_desc(64, 36));
        EXPECT_NEAR(p.g, g, 1e-5f);
        EXPECT_EQ(p.z, 1.0f);
        // Lens zoom halfway: the fit with the window as the frame and the frame as the image,
        // folded below 1.
        options.lens_zoom.value = 50.0f;
        const float a = host_fit(2870.0f, 2154.0f, 64.0f, 2870.0f, 2154.0f, cx + 0.5f, cy + 0.5f);
        const float b = std::min(a, 1.0f / a);
        EXPECT_NEAR(OverscanKernel::placement(options, format->geometry, frame_desc(64, 36)).z,
            1.0f + (b - 1.0f) * 0.5f, 1e-6f);
        EXPECT_NEAR(p.cx, c.flip ? -cx : cx, 1e-7f);
        EXPECT_NEAR(p.x, c.x, 1e-6f);
        EXPECT_NEAR(p.y, c.y, 1e-6f);
    }
}

TEST(OverscanPlacement, AWindowThatFitsAtScaleOneKeepsThePictureAtTheOffset)
{
    // Centred 80 x 60 window: a 64 x 36 frame fits at g = 1, where the fade has no value.
    const GateGeometry centred{{100.0f, 100.0f}, {10.0f, 20.0f}, {10.0f, 80.0f}, {90.0f, 80.0f}, {90.0f, 20.0f}};
    states::Overscan options;
    options.offset_x.value = -30.0f;
    const auto p = OverscanKernel::placement(options, centred, frame_desc(64, 36));
    EXPECT_EQ(p.g, 1.0f);
    EXPECT_FLOAT_EQ(p.x, -0.15f);
    EXPECT_EQ(p.y, 0.0f);
}

// The overlay written from its description, reading texel centres: a 40 x 20 overlay centred
// on a 64 x 72 destination, so rows more than one overlay height above take the picture two
// heights away.
Image host_overlay(const Image& source, const Image& overlay)
{
    const long w = static_cast<long>(source.width), h = static_cast<long>(source.height);
    const long ow = static_cast<long>(overlay.width), oh = static_cast<long>(overlay.height);
    const long offset_x = (w - ow) / 2, offset_y = (h - oh) / 2;
    const auto mirrored = [](long c, long size) { return c < 0 ? -1 - c : (c >= size ? 2 * size - 1 - c : c); };
    Image out = test::uniform_image({0, 0, 0, 0}, source.width, source.height);
    for (long y = 0; y < h; ++y) {
        for (long x = 0; x < w; ++x) {
            long cx = x - offset_x, cy = y - offset_y;
            Rgba base{0, 0, 0, 1};
            if (cx >= 0 && cx < ow && cy >= 0 && cy < oh) {
                base = source.at(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
            } else if (cy < 0) {
                const long k = (-cy + oh - 1) / oh;
                base = source.at(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y + k * oh));
                cy += oh;
            } else if (cy >= oh) {
                const long k = cy / oh;
                base = source.at(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y - k * oh));
                cy -= oh;
            }
            const Rgba top = overlay.at(
                static_cast<std::uint64_t>(mirrored(cx, ow)), static_cast<std::uint64_t>(mirrored(cy, oh)));
            Rgba r;
            for (int i = 0; i < 3; ++i) {
                r[i] = std::clamp(base[i] + (top[i] - base[i]) * top[3], 0.0f, 1.0f);
            }
            r[3] = 1.0f;
            out.set(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y), r);
        }
    }
    return out;
}

TEST(OverscanOverlay, CentresTheOverlayAndRepeatsThePictureAboveAndBelow)
{
    ASSERT_NE(test::gpu_queue(), nullptr);
    const Image source = test::random_image(21, 64, 72);
    const Image overlay = test::random_image(22, 40, 20);
    const auto destination = test::make_image(test::gpu_queue(), 64, 72, std::vector<float>(64 * 72 * 4, 0.0f));
    OverscanOverlayKernel kernel(test::gpu_queue(), upload(source), destination, upload(overlay), {}, true, {});
    kernel.process();
    EXPECT_EQ(kernel.get_offset().x.get(), 12.0f);
    EXPECT_EQ(kernel.get_offset().y.get(), 26.0f);
    EXPECT_TRUE(test::images_near(download(destination), host_overlay(source, overlay), 1e-5f));
}

TEST(OverscanOverlay, AnOverlayWiderThanTheDestinationHasANegativeOffset)
{
    ASSERT_NE(test::gpu_queue(), nullptr);
    const auto destination = test::make_image(test::gpu_queue(), 64, 36, std::vector<float>(64 * 36 * 4, 0.0f));
    OverscanOverlayKernel kernel(test::gpu_queue(), upload(test::random_image(23)), destination,
        upload(test::random_image(24, 65, 36)), {}, true, {});
    kernel.process();
    EXPECT_EQ(kernel.get_offset().x.get(), -0.5f);
    EXPECT_TRUE(test::all_finite(download(destination)));
}

// The pixels of a region, for comparing what the gate window shows.
Image region(const Image& image, std::uint64_t x0, std::uint64_t y0, std::uint64_t x1, std::uint64_t y1)
{
    Image out = test::uniform_image({0, 0, 0, 0}, x1 - x0, y1 - y0);
    for (std::uint64_t y = y0; y < y1; ++y) {
        for (std::uint64_t x = x0; x < x1; ++x) {
            Rgba c = image.at(x, y);
            c[3] = 0.0f; // the framed picture is opaque; only its colour is compared
            out.set(x - x0, y - y0, c);
        }
    }
    return out;
}

TEST(Overscan, TheWindowShowsThePicturePlacedAndVignettedInTheGatesGeometry)
{
    ASSERT_NE(test::gpu_queue(), nullptr);
    struct Case {
        const char* format; // the ultra 16 mm window sits off the centre in both directions
        int orientation;
        std::uint64_t x0, y0, x1, y1; // a region inside the gate window
    };
    for (const Case& c : {Case{"film_gates_academy_super_35mm_137", 0, 16, 8, 48, 28},
             Case{"film_gates_ultra_16mm_185", 0, 16, 8, 48, 28},
             Case{"film_gates_academy_super_35mm_137", 1, 24, 8, 40, 28}}) {
        SCOPED_TRACE(testing::Message() << c.format << ", orientation " << c.orientation);
        const auto format = gate_repo::instance().get(hash_id(c.format));
        ASSERT_TRUE(format);
        State state = gate_state();
        auto& ov = state.overscan;
        ov.id = c.format;
        ov.film_orientation = c.orientation;
        ov.scale.value = 50.0f;
        ov.lens_zoom.value = 50.0f;
        ov.offset_x.value = 40.0f;
        ov.offset_y.value = -20.0f;
        auto& vignette = state.vignette_options;
        vignette.gradient[0].value = 30.0f;
        vignette.gradient[1].value = 20.0f;
        vignette.exposure.value = -1.5f;
        vignette.position.coord = math::float2{0.2f, -0.1f};
        vignette.ratio.value = 30.0f;
        const Image source = test::random_image(35);

        auto kernel = test::make_film_kernel<OverscanKernel>(state);
        const Image actual = test::run_film_kernel(*kernel, source);

        // The same placement and vignette, step by step.
        auto picture = upload(source);
        if (c.orientation == 1) {
            picture = TextureHolder::Rotate90(picture, rotate_anticlockwise);
        }
        const auto p = OverscanKernel::placement(ov, format->geometry, picture->get_desc());
        ASSERT_LT(p.z, 1.0f);
        auto placed = TextureHolder::Make(test::gpu_queue(), picture->get_desc());
        TransformKernel::Options transform;
        transform.x = -p.x;
        transform.y = -p.y;
        transform.scale_x = p.z;
        transform.scale_y = p.z;
        TransformKernel(test::gpu_queue(), transform, picture, placed, true, {}).process();
        State framed = state;
        framed.vignette_options.gradient[0].value = 30.0f * p.z;
        framed.vignette_options.position.coord = math::float2{0.2f + 2.0f * (p.x - p.ox), -0.1f + 2.0f * (p.y - p.oy)};
        framed.vignette_options.ratio.value = c.orientation == 1 ? -30.0f : 30.0f;
        VignetteKernel(test::gpu_queue(), framed, placed, placed, true, {}).process();
        if (c.orientation == 1) {
            placed = TextureHolder::Rotate90(placed, rotate_clockwise);
        }
        const Image expected = download(placed);
        EXPECT_TRUE(test::images_near(
            region(actual, c.x0, c.y0, c.x1, c.y1), region(expected, c.x0, c.y0, c.x1, c.y1), 1e-4f));
    }
}

struct Published {
    std::vector<int> calls;
    std::vector<std::shared_ptr<TextureHolder>> masks;
};

void listen(OverscanKernel& kernel, Published& published)
{
    for (int id : {1, 2, 3}) {
        kernel.add_overscan_mask_listener([&kernel, &published, id] {
            published.calls.push_back(id);
            published.masks.push_back(kernel.get_overscan_mask());
        });
    }
}

TEST(Overscan, AnUnknownFormatFallsBackToTheVignetteOrACopyAndTellsNoOne)
{
    ASSERT_NE(test::gpu_queue(), nullptr);
    const Image source = test::random_image(31);
    for (const bool vignette : {true, false}) {
        SCOPED_TRACE(vignette);
        State state = gate_state();
        state.overscan.id = "film_gates_none_such";
        state.vignette_options.enabled = vignette;
        state.vignette_options.include = false; // the fallback does not ask
        auto kernel = test::make_film_kernel<OverscanKernel>(state);
        Published published;
        listen(*kernel, published);
        const Image actual = test::run_film_kernel(*kernel, source);

        Image expected = source;
        if (vignette) {
            auto reference = test::make_film_kernel<VignetteKernel>(state);
            expected = test::run_film_kernel(*reference, source);
        }
        EXPECT_TRUE(test::images_near(actual, expected, 0.0f));
        EXPECT_TRUE(published.calls.empty());
        EXPECT_FALSE(kernel->get_overscan_mask());
    }
}

TEST(Overscan, EachRunPublishesOneNewMaskAndTellsTheListenersInTheirOrder)
{
    ASSERT_NE(test::gpu_queue(), nullptr);
    auto kernel = test::make_film_kernel<OverscanKernel>(gate_state());
    Published published;
    listen(*kernel, published);
    const Image source = test::random_image(32);
    const Image first = test::run_film_kernel(*kernel, source);
    const auto first_mask = kernel->get_overscan_mask();
    test::run_film_kernel(*kernel, source);

    EXPECT_EQ(published.calls, (std::vector<int>{1, 2, 3, 1, 2, 3}));
    ASSERT_EQ(published.masks.size(), 6u);
    EXPECT_EQ(published.masks[0], first_mask);
    EXPECT_EQ(published.masks[2], first_mask);
    EXPECT_NE(published.masks[3], first_mask);
    ASSERT_TRUE(first_mask);
    EXPECT_EQ(first_mask->get_width(), test::frame_width);
    EXPECT_EQ(first_mask->get_height(), test::frame_height);

    // The academy gate has strips on both sides: the mask is white in the picture and dark in
    // the holes; the gate darkens the frame's corners.
    const Image mask = download(first_mask);
    EXPECT_TRUE(test::all_finite(mask));
    EXPECT_EQ(mask.at(32, 18), (Rgba{1, 1, 1, 1}));
    float left = 1.0f, right = 1.0f;
    for (std::uint64_t y = 0; y < mask.height; ++y) {
        for (std::uint64_t x = 0; x < mask.width / 4; ++x) {
            left = std::min(left, mask.at(x, y)[0]);
            right = std::min(right, mask.at(mask.width - 1 - x, y)[0]);
        }
    }
    EXPECT_LT(left, 0.5f);
    EXPECT_LT(right, 0.5f);
    EXPECT_LT(first.at(0, 0)[0] + first.at(0, 0)[1] + first.at(0, 0)[2], 0.05f);
    EXPECT_TRUE(test::all_finite(first));
}

TEST(Overscan, TheQuarterTurnedFilmComesBackInTheSourcesSize)
{
    ASSERT_NE(test::gpu_queue(), nullptr);
    State state = gate_state();
    state.overscan.film_orientation = 1;
    auto kernel = test::make_film_kernel<OverscanKernel>(state);
    // Large enough for strips wider than their softened holes (at 64 x 36 a turned strip is six
    // pixels wide and the blur reaches its edge).
    constexpr std::uint64_t w = 256, h = 144;
    const Image actual = test::run_film_kernel(*kernel, test::random_image(33, w, h));
    EXPECT_EQ(actual.width, w);
    EXPECT_EQ(actual.height, h);
    ASSERT_TRUE(kernel->get_overscan_mask());
    EXPECT_EQ(kernel->get_overscan_mask()->get_width(), w);
    EXPECT_EQ(kernel->get_overscan_mask()->get_height(), h);
    // Turned, the strips run along the top and bottom of the frame.
    const Image mask = download(kernel->get_overscan_mask());
    float top = 1.0f, middle = 1.0f, bottom = 1.0f;
    for (std::uint64_t x = 0; x < mask.width; ++x) {
        for (std::uint64_t y = 0; y < mask.height / 4; ++y) {
            top = std::min(top, mask.at(x, y)[0]);
            bottom = std::min(bottom, mask.at(x, mask.height - 1 - y)[0]);
        }
        for (std::uint64_t y = mask.height / 4 + 1; y < mask.height - mask.height / 4 - 1; ++y) {
            middle = std::min(middle, mask.at(x, y)[0]);
        }
    }
    EXPECT_LT(top, 0.5f);
    EXPECT_LT(bottom, 0.5f);
    EXPECT_EQ(middle, 1.0f);
}

// A gate layer larger than the picture (a gate scale above its fit, or a frame wider than the
// gate image) is cut to its centre: the frame shows the picture under the middle of the whole
// layer, and the mask is the middle of the layer's mask.
TEST(Overscan, AGateLayerLargerThanThePictureIsCutToItsCentre)
{
    ASSERT_NE(test::gpu_queue(), nullptr);
    struct Case {
        std::uint64_t width, height;
        float scale;
    };
    for (const Case& c : {Case{64, 36, 33.0f}, Case{64, 21, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", scale " << c.scale);
        State state = gate_state();
        state.vignette_options.enabled = false;
        auto& ov = state.overscan;
        ov.static_gate = true; // the kernel's gate and the one drawn below are the same image
        ov.perforation_mode = 2; // no strips, which are drawn anew for every layer
        ov.scale.value = c.scale;
        const Image source = test::random_image(36, c.width, c.height);
        auto kernel = test::make_film_kernel<OverscanKernel>(state);
        const Image actual = test::run_film_kernel(*kernel, source);
        ASSERT_TRUE(kernel->get_overscan_mask());
        const Image mask = download(kernel->get_overscan_mask());

        // The whole layer, assembled over the picture placed as the pass places it.
        const auto format = gate_repo::instance().get(hash_id(ov.id));
        ASSERT_TRUE(format);
        const auto picture = upload(source);
        const auto p = OverscanKernel::placement(ov, format->geometry, picture->get_desc());
        auto placed = TextureHolder::Make(test::gpu_queue(), picture->get_desc());
        TransformKernel::Options transform;
        transform.x = -p.x;
        transform.y = -p.y;
        transform.scale_x = p.z;
        transform.scale_y = p.z;
        TransformKernel(test::gpu_queue(), transform, picture, placed, true, {}).process();
        const auto layer = OverscanAssembler(placed, format, ov).assemble();
        ASSERT_TRUE(layer);
        const Image gate = download(layer->gate);
        const Image layer_mask = download(layer->mask);
        ASSERT_GE(gate.width, c.width);
        ASSERT_GE(gate.height, c.height);
        ASSERT_GT(gate.width + gate.height, c.width + c.height);
        // Even margins, so that the centre is a whole texel away from each side.
        ASSERT_EQ((gate.width - c.width) % 2, 0u);
        ASSERT_EQ((gate.height - c.height) % 2, 0u);
        const std::uint64_t dx = (gate.width - c.width) / 2, dy = (gate.height - c.height) / 2;

        const Image base = download(placed);
        Image expected = test::uniform_image({0, 0, 0, 1}, c.width, c.height);
        Image expected_mask = expected;
        for (std::uint64_t y = 0; y < c.height; ++y) {
            for (std::uint64_t x = 0; x < c.width; ++x) {
                const Rgba b = base.at(x, y);
                const Rgba top = gate.at(x + dx, y + dy);
                Rgba r{0, 0, 0, 1};
                for (int i = 0; i < 3; ++i) {
                    r[i] = std::clamp(b[i] + (top[i] - b[i]) * top[3], 0.0f, 1.0f);
                }
                expected.set(x, y, r);
                expected_mask.set(x, y, layer_mask.at(x + dx, y + dy));
            }
        }
        EXPECT_TRUE(test::images_near(actual, expected, 1e-5f));
        EXPECT_TRUE(test::images_near(mask, expected_mask, 0.0f));
    }
}

// NaN bits in the base survive even an opaque overlay; the pass lays its mask with the base
// left out, so whatever the mask's texture held (a fresh texture of this device is zeros, one
// handed on by a pool holds its last user's texels) cannot reach the mask.
TEST(OverscanOverlay, ABaseOfNaNSpoilsTheOverlayUnlessTheBaseIsLeftOut)
{
    ASSERT_NE(test::gpu_queue(), nullptr);
    const std::vector<float> nan(64 * 36 * 4, std::numeric_limits<float>::quiet_NaN());
    // Shorter than the texture, so the rows above and below read the base too.
    const auto opaque = upload(test::uniform_image({0.5f, 0.5f, 0.5f, 1.0f}, 64, 30));
    for (const bool left_out : {false, true}) {
        SCOPED_TRACE(left_out);
        auto mask = test::make_image(test::gpu_queue(), 64, 36, nan);
        OverscanOverlayKernel::Options options;
        options.base_cleared = left_out;
        OverscanOverlayKernel(test::gpu_queue(), mask, mask, opaque, options, true, {}).process();
        const Image laid = download(mask);
        EXPECT_EQ(static_cast<bool>(test::all_finite(laid)), left_out);
        if (left_out) {
            EXPECT_TRUE(test::images_near(laid, test::uniform_image({0.5f, 0.5f, 0.5f, 1.0f}, 64, 36), 0.0f));
        }
    }
}

// The pass lays gate and mask in one launch; it must give what the two overlays give, texel
// for texel, with the picture repeating above and below a shorter layer and with a layer wider
// than the frame, and never read what the mask's texture held.
TEST(OverscanOverlay, GateAndMaskInOneLaunchAreTheTwoOverlays)
{
    ASSERT_NE(test::gpu_queue(), nullptr);
    struct Case {
        std::uint64_t width, height, layer_width, layer_height;
    };
    for (const Case& c : {Case{64, 72, 40, 20}, Case{64, 36, 65, 36}, Case{64, 36, 64, 30}}) {
        SCOPED_TRACE(testing::Message() << c.layer_width << " x " << c.layer_height);
        const auto picture = upload(test::random_image(31, c.width, c.height));
        const auto gate = upload(test::random_image(32, c.layer_width, c.layer_height));
        const auto mask = upload(test::random_image(33, c.layer_width, c.layer_height));
        const std::vector<float> zeros(c.width * c.height * 4, 0.0f);
        const std::vector<float> nan(c.width * c.height * 4, std::numeric_limits<float>::quiet_NaN());

        const auto framed = test::make_image(test::gpu_queue(), c.width, c.height, zeros);
        const auto laid = test::make_image(test::gpu_queue(), c.width, c.height, zeros);
        OverscanOverlayKernel(test::gpu_queue(), picture, framed, gate, {}, true, {}).process();
        OverscanOverlayKernel::Options cleared;
        cleared.base_cleared = true;
        OverscanOverlayKernel(test::gpu_queue(), laid, laid, mask, cleared, true, {}).process();

        const auto together = test::make_image(test::gpu_queue(), c.width, c.height, zeros);
        const auto published = test::make_image(test::gpu_queue(), c.width, c.height, nan);
        OverscanGateAndMaskKernel(test::gpu_queue(), picture, together, gate, mask, published, true, {}).process();
        EXPECT_TRUE(test::images_near(download(together), download(framed), 0.0f));
        EXPECT_TRUE(test::images_near(download(published), download(laid), 0.0f));
    }
}

// A colourful picture with a grid, to see where the gate frames it.
Image full_size_picture(std::uint64_t width, std::uint64_t height)
{
    Image image = test::uniform_image({0, 0, 0, 1}, width, height);
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t x = 0; x < width; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(width - 1);
            const float v = static_cast<float>(y) / static_cast<float>(height - 1);
            const bool line = x % 120 == 0 || y % 120 == 0;
            const float l = line ? 0.35f : 0.0f;
            image.set(x, y, {std::min(1.0f, 0.2f + 0.7f * u + l), std::min(1.0f, 0.3f + 0.5f * v + l),
                std::min(1.0f, 0.9f - 0.6f * u + l), 1.0f});
        }
    }
    return image;
}

void write_png(const Image& image, const std::filesystem::path& path)
{
    cv::Mat out(static_cast<int>(image.height), static_cast<int>(image.width), CV_8UC3);
    for (std::uint64_t y = 0; y < image.height; ++y) {
        for (std::uint64_t x = 0; x < image.width; ++x) {
            const Rgba c = image.at(x, y);
            const auto byte = [](float v) { return static_cast<unsigned char>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
            out.at<cv::Vec3b>(static_cast<int>(y), static_cast<int>(x)) = cv::Vec3b(byte(c[2]), byte(c[1]), byte(c[0]));
        }
    }
    ASSERT_TRUE(cv::imwrite(path.string(), out)) << path;
}

// For a person to look at: build/test-output/overscan/default_1920x1080.png and its mask.
TEST(Overscan, WritesADefaultFullSizeFrameToLookAt)
{
    ASSERT_NE(test::gpu_queue(), nullptr);
    const std::filesystem::path folder = std::filesystem::path(VELGRANE_BINARY_DIR) / "test-output" / "overscan";
    std::filesystem::create_directories(folder);
    auto kernel = test::make_film_kernel<OverscanKernel>(gate_state());
    const Image frame = test::run_film_kernel(*kernel, full_size_picture(1920, 1080));
    ASSERT_TRUE(kernel->get_overscan_mask());
    const Image mask = download(kernel->get_overscan_mask());
    EXPECT_TRUE(test::all_finite(frame));
    EXPECT_TRUE(test::all_finite(mask));
    write_png(frame, folder / "default_1920x1080.png");
    write_png(mask, folder / "default_1920x1080_mask.png");
}

} // namespace
} // namespace velgrane
