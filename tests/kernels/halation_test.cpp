/*
 * Tests the halation from the bottom up. Host functions restate the device curves, single kernels
 * are compared with them or with the separate launches they replace, and then the complete
 * HalationKernel is compared with reference_halation, which chains the generic passes and those
 * kernels in the same order. Since that reference uses the device kernels itself, it can only
 * reveal errors in sizes, radii, domains or order; errors in the formulas must be caught by the
 * kernel tests. The last tests check what can be seen in the picture: colour order, fall-off,
 * masks, in-place use and a missing source.
 */
#include "gpu/blend_kernel.h"
#include "gpu/gaussian_blur.h"
#include "gpu/morph_kernel.h"
#include "gpu/resample_kernel.h"
#include "kernels/halation.h"
#include "kernels/halation_erosion.h"
#include "tests/gpu/support/gpu_test.h"
#include "tests/kernels/glow_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velgrane {
namespace {

using test::Image;
using test::Rgba;
using test::Texture;

// The width and height divide evenly by the working sizes used most below: a basic size of 18
// halves the frame to 32 x 18.
constexpr int frame_width = 64;
constexpr int frame_height = 36;

// ---- Host references of the device curves, from their formulas.

float smoothstep(float e0, float e1, float x)
{
    // Equal edges would divide by zero below. The curve becomes a step instead, and a value
    // exactly on the edge counts as above it.
    if (e1 == e0) {
        return x < e0 ? 0.0f : 1.0f;
    }
    // Reversed edges need no case of their own: from 0.8 to 0.2, x = 0.5 gives -0.3 / -0.6 = 0.5,
    // and the curve falls as x grows.
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The weight is not clamped, so a value outside 0 to 1 extrapolates; the layer formula relies on
// this when the scattering is above 1.
float mix(float a, float b, float t) { return a + (b - a) * t; }

// The result is inverted: bright pixels give 0 and dark ones 1. With edges 0 and 0.84, a value of
// 0.42 lies at t = 0.5 and gives 0.5, and from 0.84 upwards the mask is 0. Alpha passes through.
Rgba mask_reference(const Rgba& c, float low, float high)
{
    const float e0 = std::clamp(low, 0.0f, 1.0f);
    const float e1 = std::clamp(high, 0.0f, 1.0f);
    return {1.0f - smoothstep(e0, e1, c[0]), 1.0f - smoothstep(e0, e1, c[1]), 1.0f - smoothstep(e0, e1, c[2]), c[3]};
}

// The upper edge is fixed at 1 and the lower one is used unclamped. With low = -0.5, a value of
// 0.25 gives t = 0.75 / 1.5 = 0.5, where a clamped edge would give 0.25.
Rgba contrast_reference(const Rgba& c, float low)
{
    return {smoothstep(low, 1.0f, c[0]), smoothstep(low, 1.0f, c[1]), smoothstep(low, 1.0f, c[2]), c[3]};
}

// The cases of LayerPass fill these fields by position, so changing their order silently changes
// those cases.
struct LayerParams {
    bool mask_mode = false;
    float impact = 0.8f;
    float threshold = 0.8f;
    float low = 0.0f;
    float high = 0.84f;
    float scattering = 0.225f;
    float scattering_amp = 0.5f;
    float defringe = 0.0f;
    float power = 0.5f;
};

// One pixel of the layer pass; mask is null for the 1 x 1 placeholder.
Rgba layer_reference(const Rgba& in, const Rgba& ir, const Rgba& h, const Rgba& hm, const Rgba* mask,
    const LayerParams& p)
{
    const float mask_luminance = 0.299f * hm[0] + 0.587f * hm[1] + 0.114f * hm[2];
    Rgba alpha;
    for (int c = 0; c < 4; ++c) {
        // Including the frame in the maximum keeps the difference from going negative. With in =
        // 0.2, ir = 0.5 and h = 0.4 the added light is 0.3; where the frame is brightest it is 0.
        const float color = std::max(std::max(ir[c], h[c]), in[c]);
        alpha[c] = std::clamp(color - in[c], 0.0f, 1.0f);
    }
    // Red is raised to at least the green, and only then is green limited by the new red, so the
    // order of these two lines matters. From red 0.1 and green 0.3, red becomes max(0.12, 0.3) =
    // 0.3 and green min(0.2676, 0.3) = 0.2676.
    alpha[0] = std::clamp(std::max(1.2f * alpha[0], alpha[1]), 0.0f, 1.0f);
    alpha[1] = std::min(0.892f * alpha[0], alpha[1]);
    Rgba result;
    for (int c = 0; c < 4; ++c) {
        // With scattering 0.225 the exponent is (1.87 - 0.125) / 1.2 = 1.454, which weakens faint
        // light more than strong light: 0.3 becomes about 0.174. More scattering lowers the
        // exponent and brightens the light.
        alpha[c] = std::clamp(std::pow(alpha[c], (1.87f - p.scattering / 1.8f) / 1.2f), 0.0f, 1.0f);
        result[c] = mix(in[c], in[c] + alpha[c], mask_luminance);
    }
    const float luminance = 0.631f * in[0] + 0.1845f * in[1] + 0.1845f * in[2];
    // This works out as luminance x scattering, so without scattering the three power curves below
    // have no effect.
    const float scattering_mask = mix(luminance, 0.0f, 1.0f - p.scattering);
    // The state before the power curves is needed again below, where the red's strength decides
    // how much of them is kept. That strength must also be taken before the red is overwritten.
    const Rgba tmp = result;
    const float red_impact = std::pow(result[0], 2.4f);
    // With an amplitude of 0.5 the exponent is 0.1, which lifts a red of 0.5 to about 0.93. The
    // exponents of the next two lines barely lift green and slightly lower blue, which pushes the
    // light towards red.
    result[0] = mix(result[0], std::clamp(std::pow(result[0], 0.20f * p.scattering_amp), 0.0f, 1.0f), scattering_mask);
    result[1] = mix(result[1], std::clamp(std::pow(result[1], 0.95f), 0.0f, 1.0f), scattering_mask);
    result[2] = mix(result[2], std::clamp(std::pow(result[2], 1.1f), 0.0f, 1.0f), scattering_mask);
    Rgba final_light;
    for (int c = 0; c < 4; ++c) {
        result[c] = mix(tmp[c], result[c], red_impact);
        final_light[c] = std::clamp(result[c] - in[c], 0.0f, 1.0f);
    }
    // Where little red is added, green is held to 0.732 of the smaller of the two; the more red
    // there is, the more of the green stays. Red 0.5 and green 0.4 give mix(0.2928, 0.4, 0.5) =
    // 0.3464.
    final_light[1] = mix(0.732f * std::min(final_light[0], final_light[1]), final_light[1], final_light[0]);
    for (int c = 0; c < 4; ++c) {
        if (mask) {
            // The mask scales the added light and not the frame, so a mask of 0 returns the input
            // exactly.
            final_light[c] *= (*mask)[c];
        }
        result[c] = in[c] + final_light[c];
    }
    // The red used here is already masked, so blue is not lowered where the overscan mask holds
    // the glow back. Zero and negative settings skip the step.
    if (p.defringe > 0.0f) {
        result[2] = mix(result[2], 0.0f, p.defringe * final_light[0]);
    }
    for (int c = 0; c < 4; ++c) {
        // The impact is applied before the view subtracts the frame, so the mask view shows the
        // light at the strength it has in the picture.
        result[c] = mix(in[c], result[c], p.impact);
        if (p.mask_mode) {
            result[c] = std::clamp(result[c] - in[c], 0.0f, 1.0f);
        }
    }
    // The loops carry a fourth channel along, but the output takes its alpha from the frame.
    return {result[0], result[1], result[2], in[3]};
}

// ---- The device kernels against the references.

// The softening's erosion and blend in one launch against the row and column launches of
// erode_and_blend into another texture: bit-equal, as the launch rounds the rows' minima to half
// as their texture stored them. Blocks that do not divide the image, a base of another size
// (read through the bicubic filter), a float source, wider erosions (the widest in shorter blocks)
// and another blend mode.
TEST(HalationDevice, SofteningInOneLaunchEqualsTheLinePasses)
{
    struct Case {
        int width;
        int height;
        std::uint64_t size;
        bool base_of_another_size;
        int mode;
        float opacity;
        TextureDesc::PixelFormat format;
    };
    // Each line is width, height, erosion size, whether the base has its own size, blend mode,
    // opacity and format. In the second case the 67 x 18 image is blended with a base of 137 x 23.
    const Case cases[] = {{150, 37, 1, false, VLGR_Normal, 0.6f, TextureDesc::rgba16float},
        {67, 18, 1, true, VLGR_Normal, 0.35f, TextureDesc::rgba32float},
        {5, 3, 2, false, VLGR_Overlay, 1.0f, TextureDesc::rgba32float},
        {130, 41, 3, false, VLGR_Normal, 0.8f, TextureDesc::rgba16float},
        {70, 29, 6, false, VLGR_Normal, 0.5f, TextureDesc::rgba32float}};
    for (const Case& c : cases) {
        const auto w = std::uint64_t(c.width);
        const auto h = std::uint64_t(c.height);
        const auto pixels = test::random_pixels(std::size_t(c.width * c.height), 91);
        const auto source = test::make_image(test::gpu_queue(), w, h, pixels, c.format);
        const auto base = c.base_of_another_size
            ? test::make_image(test::gpu_queue(), 2 * w + 3, h + 5, test::random_pixels(std::size_t((2 * w + 3) * (h + 5)), 92))
            : source;
        // Both destinations start at -1, so a texel that only one of the two ways fails to write
        // shows up as a difference.
        const std::vector<float> unset(std::size_t(c.width * c.height * 4), -1.0f);
        const auto expected = test::make_image(test::gpu_queue(), w, h, unset, c.format);
        erode_and_blend(test::gpu_queue(), source, base, expected, c.size, c.opacity, c.mode, VLGR_Bicubic, true);
        const auto into = test::make_image(test::gpu_queue(), w, h, unset, c.format);
        // The function reports whether it could do the work. It must do so here, since a refusal
        // would leave the destination at its filling.
        ASSERT_TRUE(erode_and_blend_in_one_launch(
            test::gpu_queue(), source, base, into, c.size, c.opacity, c.mode, VLGR_Bicubic, true));
        const auto got = test::read_image(*into);
        EXPECT_EQ(got, test::read_image(*expected)) << c.width << "x" << c.height << " size " << c.size;
        // Guards against both ways agreeing merely because they returned the source: at least one
        // value has to move by more than rounding to half floats could explain.
        float moved = 0.0f;
        for (std::size_t i = 0; i < got.size(); ++i) {
            moved = std::max(moved, std::abs(got[i] - pixels[i]));
        }
        EXPECT_GT(moved, 1e-2f) << c.width << "x" << c.height;
    }
    // In place, or an erosion whose tile no block fits, it does not apply and launches nothing.
    const auto image = test::make_image(test::gpu_queue(), 8, 8, test::random_pixels(64, 93));
    const auto other = test::make_image(test::gpu_queue(), 8, 8, test::random_pixels(64, 94));
    // The destination is also the source here, and a block that writes its texels would spoil the
    // neighbours that another block still has to erode from.
    EXPECT_FALSE(erode_and_blend_in_one_launch(test::gpu_queue(), image, image, image, 1, 0.5f, VLGR_Normal, VLGR_Bicubic, true));
    EXPECT_FALSE(erode_and_blend_in_one_launch(test::gpu_queue(), image, image, other, 12, 0.5f, VLGR_Normal, VLGR_Bicubic, true));
}

TEST(HalationDevice, MaskAndContrastCurves)
{
    struct Case {
        float low, high;
        int width, height;
    };
    const Image source = test::random_image(7, 16, 9);
    // Default edges, equal edges (a step), reversed edges, edges outside [0, 1] (clamped by the
    // mask only), and a destination of another size (read bilinearly).
    for (const Case c : {Case{0.0f, 0.84f, 16, 9}, Case{0.4f, 0.4f, 16, 9}, Case{0.8f, 0.2f, 16, 9},
             Case{-0.5f, 1.5f, 16, 9}, Case{0.25f, 0.9f, 11, 7}}) {
        const Texture input = test::upload(source);
        const Texture mask = test::upload(test::uniform_image(Rgba{}, c.width, c.height));
        const Texture contrast = test::upload(test::uniform_image(Rgba{}, c.width, c.height));
        // Both kernels get the same two slots, so one binding serves both, although the contrast's
        // expected value depends on the lower edge alone.
        const auto bind = [&](CommandEncoder& encoder) {
            encoder.set(c.low, 2);
            encoder.set(c.high, 3);
        };
        test::run_kernel("kernel_halation_mask", input, mask, bind);
        test::run_kernel("kernel_halation_contrast", input, contrast, bind);
        Image mask_expected = test::uniform_image(Rgba{}, c.width, c.height);
        Image contrast_expected = test::uniform_image(Rgba{}, c.width, c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // The source is interpolated first and the curve applied to the result. The other
                // order would give different values at 11 x 7, because the curves are not linear.
                const Rgba in = test::sampled(source, c.width, c.height, x, y);
                mask_expected.set(x, y, mask_reference(in, c.low, c.high));
                contrast_expected.set(x, y, contrast_reference(in, c.low));
            }
        }
        EXPECT_TRUE(test::images_near(test::download(*mask), mask_expected, 2e-6f)) << "mask, low " << c.low << " high " << c.high;
        EXPECT_TRUE(test::images_near(test::download(*contrast), contrast_expected, 2e-6f))
            << "contrast, low " << c.low << " high " << c.high;
    }
}

// The mask made in the dilation's row pass: against kernel_halation_mask into a half-float
// texture and a DilateKernel over it, exactly, for masks of the source's size (two blocks along
// a row, the last run short), smaller and larger (the source read bilinearly), float and half
// sources, the smallest and the largest dilation the pass asks for, and a step at equal edges.
TEST(HalationDevice, TheMaskMadeInItsDilationEqualsTheMaskThenTheDilation)
{
    struct Case {
        int width, height;
        TextureDesc::PixelFormat format;
        std::uint64_t size;
        float low, high;
    };
    const Image source = test::random_image(41, 150, 37);
    // The sizes 4 and 7 are the limits of floor((1 - high) x 3) + 4, the dilation that
    // reference_halation uses, for high between 1 and 0. Here they are chosen independently of the
    // edges beside them.
    for (const Case c : {Case{150, 37, TextureDesc::rgba32float, 4, 0.0f, 0.84f},
             Case{150, 37, TextureDesc::rgba16float, 7, 0.2f, 0.6f},
             Case{61, 20, TextureDesc::rgba32float, 5, 0.0f, 0.5f},
             Case{211, 53, TextureDesc::rgba16float, 6, 0.45f, 0.45f}}) {
        const Texture input = test::upload(source, c.format);
        const Texture expected = test::upload(test::uniform_image(Rgba{}, c.width, c.height), TextureDesc::rgba16float);
        test::run_kernel("kernel_halation_mask", input, expected, [&](CommandEncoder& encoder) {
            encoder.set(c.low, 2);
            encoder.set(c.high, 3);
        });
        // This has to be read before the dilation, which writes over the same texture.
        const Image undilated = test::download(*expected);
        DilateKernel(test::gpu_queue(), expected, expected, c.size, 1, true).process();

        // The mask's curve stays within 0 to 1, so any texel left unwritten is easy to tell from a
        // result.
        const Texture got = test::upload(test::uniform_image(Rgba{-1.0f, -1.0f, -1.0f, -1.0f}, c.width, c.height),
            TextureDesc::rgba16float);
        make_dilated_halation_mask(test::gpu_queue(), input, got, c.size, c.low, c.high, true);
        const Image want = test::download(*expected);
        EXPECT_EQ(test::largest_difference(test::download(*got), want), 0.0f)
            << c.width << " x " << c.height << " size " << c.size;
        // If the dilation had no effect, a combined pass that only made the mask would pass too.
        EXPECT_GT(test::largest_difference(want, undilated), 0.1f) << "the dilation changes the mask";
    }
}

TEST(HalationDevice, LayerPass)
{
    // Two whole runs of sixteen texels and a short one.
    constexpr int w = 37;
    constexpr int h = 9;
    const Image in = test::random_image(11, w, h);
    // Work textures of other sizes (smaller and larger), read bilinearly at the frame's
    // resolution; the glow is made brighter than the frame in places so that every branch of the
    // curves is taken.
    Image resampled = test::random_image(12, 8, 5);
    Image halation = test::random_image(13, 53, 7);
    for (float& v : halation.rgba) {
        v = v * 1.3f;
    }
    const Image halation_mask = test::random_image(14, 8, 5);
    // The left 18 columns get a different weight in each colour channel, which shows that the mask
    // works per channel. Its alpha of 0 there must not reach the output's alpha.
    Image half_mask = test::uniform_image(Rgba{1.0f, 1.0f, 1.0f, 1.0f}, w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            half_mask.set(x, y, Rgba{0.0f, 0.25f, 0.5f, 0.0f});
        }
    }
    struct Case {
        LayerParams params;
        bool masked;
    };
    // The first case takes the defaults without a mask. The second turns on the mask view with
    // every setting raised, the third has no scattering and full defringe, and the fourth a
    // negative defringe, which must act like none.
    const Case cases[] = {
        {LayerParams{}, false},
        {LayerParams{true, 1.0f, 0.3f, 0.1f, 0.9f, 1.2f, 0.9f, 0.6f, 1.5f}, true},
        {LayerParams{false, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 2.0f, 1.0f, -0.5f}, true},
        {LayerParams{false, 1.0f, 0.8f, 0.0f, 0.84f, 1.5f, 1.0f, -0.3f, 2.0f}, false},
    };
    for (const Case& c : cases) {
        const Texture source = test::upload(in);
        const Texture destination = test::upload(test::uniform_image(Rgba{}, w, h));
        // The placeholder is all zeros, so if the kernel applied it as a mask, the light would
        // vanish and the comparison would fail.
        const Texture overscan = c.masked ? test::upload(half_mask) : test::upload(test::uniform_image(Rgba{0.0f, 0.0f, 0.0f, 0.0f}, 1, 1));
        const Texture resampled_texture = test::upload(resampled);
        const Texture halation_texture = test::upload(halation);
        const Texture mask_texture = test::upload(halation_mask, TextureDesc::rgba16float);
        const LayerParams& p = c.params;
        // The slot numbers follow the order of the fields in LayerParams, with the three work
        // textures before them and the overscan mask last.
        test::run_lanes_kernel("kernel_halation_layer", source, destination, [&](CommandEncoder& encoder) {
            encoder.set(resampled_texture, 2);
            encoder.set(halation_texture, 3);
            encoder.set(mask_texture, 4);
            encoder.set(p.mask_mode, 5);
            encoder.set(p.impact, 6);
            encoder.set(p.threshold, 7);
            encoder.set(p.low, 8);
            encoder.set(p.high, 9);
            encoder.set(p.scattering, 10);
            encoder.set(p.scattering_amp, 11);
            encoder.set(p.defringe, 12);
            encoder.set(p.power, 13);
            encoder.set(overscan, 14);
        });
        // This work texture is stored in half floats, so the reference samples the rounded values
        // the kernel really saw.
        const Image stored_mask = test::download(*mask_texture);
        Image expected = test::uniform_image(Rgba{}, w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const Rgba m = half_mask.at(x, y);
                expected.set(x, y,
                    layer_reference(in.at(x, y), test::sampled(resampled, w, h, x, y),
                        test::sampled(halation, w, h, x, y), test::sampled(stored_mask, w, h, x, y),
                        c.masked ? &m : nullptr, p));
            }
        }
        // The tolerance is ten times that of the mask and contrast curves, since several powers
        // are chained here.
        EXPECT_TRUE(test::images_near(test::download(*destination), expected, 2e-5f)) << "impact " << p.impact << " scattering " << p.scattering;
    }
}

// ---- The pass.

State halation_state(float basic_size = 18.0f)
{
    State state;
    state.halation_options.include = true;
    state.halation_options.enabled = true;
    // On the 36 rows of the test frame the default of 18 gives a working copy of half the size.
    state.halation_options.basic_size = basic_size;
    state.grain_options.canvas_size = {128.0f, 72.0f};
    return state;
}

// An empty overscan handle means that no mask is ever set on the kernel, which differs from
// setting the 1 x 1 mask that one of the tests tries.
Image run_halation(const State& state, const Image& frame, const Texture& overscan = {}, bool in_place = false)
{
    const Texture source = test::upload(frame);
    const Texture destination = in_place ? source : test::upload(test::uniform_image(Rgba{}, frame.width, frame.height));
    HalationKernel kernel(test::gpu_queue(), state, nullptr, nullptr, true);
    if (overscan) {
        kernel.set_overscan_mask(overscan);
    }
    kernel.process(source, destination);
    return test::download(*destination);
}

// A dark frame with white squares of side 3 centred on the given points.
Image spots(Rgba background, std::initializer_list<std::pair<int, int>> centres)
{
    Image frame = test::uniform_image(background, frame_width, frame_height);
    for (const auto& [cx, cy] : centres) {
        // Each square reaches one pixel around its centre, so a centre must lie at least one pixel
        // inside the frame.
        for (int y = cy - 1; y <= cy + 1; ++y) {
            for (int x = cx - 1; x <= cx + 1; ++x) {
                frame.set(x, y, Rgba{1.0f, 1.0f, 1.0f, 1.0f});
            }
        }
    }
    return frame;
}

// The difference keeps its sign, so a test can see when light was taken away instead of added.
Rgba added(const Image& out, const Image& in, int x, int y)
{
    const Rgba o = out.at(x, y);
    const Rgba i = in.at(x, y);
    return {o[0] - i[0], o[1] - i[1], o[2] - i[2], o[3] - i[3]};
}

// The sixteen steps composed from the generic passes and the device kernels as the pass is
// described, for comparing the orchestration (sizes, radii, domains, order) as a whole.
Image reference_halation(const State& state, const Image& frame)
{
    const void* queue = test::gpu_queue();
    const auto& o = state.halation_options;
    const Texture source = test::upload(frame);
    const Texture destination = test::upload(test::uniform_image(Rgba{}, frame.width, frame.height));
    // The working copy is never larger than the frame: a basic size of 18 gives 0.5 on 36 rows,
    // and 72 gives 1 and not 2.
    const float s = std::fmin(o.basic_size / static_cast<float>(frame.height), 1.0f);
    TextureDesc desc = source->get_desc();
    // The sizes are truncated: with a basic size of 12, the 64 columns become 21 and the 36 rows
    // 12.
    desc.width = static_cast<std::uint64_t>(static_cast<float>(frame.width) * s);
    desc.height = static_cast<std::uint64_t>(static_cast<float>(frame.height) * s);
    const Texture resampled = TextureHolder::Make(queue, desc);
    const Texture halation = TextureHolder::Make(queue, desc);
    // The description is reused, so the format may change only after the first two textures are
    // made; those keep the source's format and only the mask is always half float.
    desc.pixel_format = TextureDesc::rgba16float;
    const Texture mask = TextureHolder::Make(queue, desc);
    const float p = map_value(o.power);
    const float sm = map_value(o.smoothness);
    const float low = map_value(o.exposure.low);
    const float high = map_value(o.exposure.high);
    const auto edges = [&](CommandEncoder& encoder) {
        encoder.set(low, 2);
        encoder.set(high, 3);
    };

    ResampleKernel(queue, source, resampled, VLGR_Bilinear, true).process();
    // The halation texture serves as scratch space for the eroded copy here. The blend takes what
    // it needs from it, and the contrast step later overwrites it.
    ErodeKernel(queue, resampled, halation, 1, 1, true).process();
    BlendKernel(queue, resampled, resampled, halation, nullptr, sm, VLGR_Normal, VLGR_Bicubic, true).process();
    // The mask comes from the full frame and not from the softened copy, so the softening does not
    // affect it.
    test::run_kernel("kernel_halation_mask", source, mask, edges);
    // The dilation grows as the upper edge falls: a high of 0.84 gives floor(0.48) + 4 = 4, and
    // 0.2 gives floor(2.4) + 4 = 6.
    DilateKernel(queue, mask, mask, static_cast<std::uint64_t>(std::floor((1.0f - high) * 3.0f)) + 4, 1, true).process();
    const float k = static_cast<float>(desc.height) / o.basic_size;
    // Only the local part follows the size of the working copy. With a basic size of 72 the copy
    // has 36 rows, so k = 0.5 halves it, while the global part stays as it is.
    const float r = map_value(o.local_diffusion) * (sm / 3.0f + 1.0f) * k + 0.7734f * map_value(o.global_diffusion);
    // Green gets a fraction of the red's radius and blue a radius of zero. This difference in
    // spread is what colours the rim of the glow.
    const float g = r * map_value(o.hue);
    ChannelTransform domain;
    domain.type = VLGR_log_linear;
    // Red and green are blurred in a log-linear domain whose slope grows with the power: p = 0.5
    // gives 9.525 and 6.525. Blue is not enabled below.
    domain.slope = {6.35f * (p + 1.0f), 4.35f * (p + 1.0f), 4.0f, 0.0f};
    domain.offset = {1.0f, 1.0f, 1.0f, 0.0f};
    domain.enabled = {1u, 1u, 0u, 0u};
    domain.direction = VLGR_Forward;
    GaussianBlur first(queue, mask, mask, {r, g, 0.0f, 0.0f}, domain, VLGR_ADDRESS_CLAMP, 1e-8f, true);
    first.process();
    // The contrast must be taken from the softened copy before the second erosion changes it.
    test::run_kernel("kernel_halation_contrast", resampled, halation, edges);
    // The same blur, with the same radii and slopes, runs on the contrast image. Its setup fits
    // because the mask and the halation texture have the same size.
    first.process(halation, halation);
    // The gentler slopes belong to the second blur alone, so they are set after the first blur has
    // done both of its runs.
    domain.slope = {3.35f, 2.35f, 1.0f, 0.0f};
    // This blur works on the result of the first and is p + 1 times as wide, which adds a broader
    // tail to the glow.
    GaussianBlur(queue, halation, halation, {r * (p + 1.0f), g * (p + 1.0f), 0.0f, 0.0f}, domain,
        VLGR_ADDRESS_CLAMP, 1e-8f, true)
        .process();
    // From here on the copy is no longer the glow's source. It is eroded again and blended with
    // the full frame, and the layer kernel receives it as its first work texture.
    ErodeKernel(queue, resampled, resampled, 1, 1, true).process();
    BlendKernel(queue, source, resampled, resampled, nullptr, sm, VLGR_Normal, VLGR_Bicubic, true).process();
    const Texture placeholder = test::upload(test::uniform_image(Rgba{}, 1, 1));
    test::run_lanes_kernel("kernel_halation_layer", source, destination, [&](CommandEncoder& encoder) {
        encoder.set(resampled, 2);
        encoder.set(halation, 3);
        encoder.set(mask, 4);
        encoder.set(o.mask_view.mode, 5);
        encoder.set(map_value(o.opacity), 6);
        encoder.set(map_value(o.exposure.threshold), 7);
        encoder.set(low, 8);
        encoder.set(high, 9);
        encoder.set(map_value(o.global_diffusion), 10);
        // The amplitude falls as the power rises: p = 0.5 gives 1 / 2 = 0.5, the default in
        // LayerParams.
        encoder.set(1.0f / (p + 0.5f + 1.0f), 11);
        encoder.set(map_value(o.blue_compensation), 12);
        encoder.set(p, 13);
        encoder.set(placeholder, 14);
    });
    return test::download(*destination);
}

TEST(Halation, FollowsTheSixteenStepsAtEveryWorkingSize)
{
    Image frame = test::random_image(21, frame_width, frame_height);
    for (float& v : frame.rgba) {
        // Squaring and scaling keep the background below the highlights, so most of the light
        // comes from the two patches set next.
        v = v * v * 0.6f;
    }
    for (const auto& [x, y] : {std::pair{20, 10}, std::pair{45, 25}}) {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                frame.set(x + dx, y + dy, Rgba{1.0f, 0.95f, 0.8f, 1.0f});
            }
        }
    }
    struct Case {
        float basic_size, smoothness, power, local, global, hue, high;
    };
    // Working copies of half, a third and full size; k above and below 1.
    for (const Case c : {Case{18.0f, 0.0f, 40.0f, 15.0f, 15.0f, 50.0f, 80.0f},
             Case{12.0f, 60.0f, 80.0f, 25.0f, 40.0f, 30.0f, 20.0f},
             Case{72.0f, 30.0f, 0.0f, 10.0f, 0.0f, 90.0f, 100.0f}}) {
        State state = halation_state(c.basic_size);
        auto& o = state.halation_options;
        o.smoothness.value = c.smoothness;
        o.power.value = c.power;
        o.local_diffusion.value = c.local;
        o.global_diffusion.value = c.global;
        o.hue.value = c.hue;
        o.exposure.high.value = c.high;
        // A setting above the default makes the blue compensation take part, so a wrong argument
        // in that slot would be noticed.
        o.blue_compensation.value = 40.0f;
        EXPECT_TRUE(test::images_near(run_halation(state, frame), reference_halation(state, frame), 1e-5f)) << "basic size " << c.basic_size;
    }
}

TEST(Halation, NoOpacityOrABlackFrameGiveTheInput)
{
    const Image frame = test::random_image(31, frame_width, frame_height);
    State transparent = halation_state();
    transparent.halation_options.opacity.value = 0.0f;
    // At zero opacity the last mix is in + (result - in) x 0, which gives the input exactly. The
    // black frame goes through the curves at full strength, so it is only held to a tolerance.
    EXPECT_EQ(run_halation(transparent, frame).rgba, frame.rgba);

    const Image black = test::uniform_image(Rgba{0.0f, 0.0f, 0.0f, 1.0f}, frame_width, frame_height);
    EXPECT_TRUE(test::images_near(run_halation(halation_state(), black), black, 1e-5f));
}

TEST(Halation, ABrightSpotGlowsRedderThanGreenThanBlueAndFadesWithDistance)
{
    const Image frame = spots(Rgba{0.0f, 0.0f, 0.0f, 1.0f}, {{32, 18}});
    const Image out = run_halation(halation_state(), frame);
    for (int y = 0; y < frame_height; ++y) {
        for (int x = 0; x < frame_width; ++x) {
            const Rgba a = added(out, frame, x, y);
            ASSERT_GE(std::min({a[0], a[1], a[2]}), -1e-6f) << "at " << x << "," << y;
            // The square itself is skipped because its pixels are already white. The check above,
            // that no light is taken away, still covers it.
            if (std::abs(x - 32) <= 1 && std::abs(y - 18) <= 1) {
                continue;
            }
            ASSERT_GE(a[0], a[1] - 1e-6f) << "red below green at " << x << "," << y;
            ASSERT_GE(a[1], a[2] - 1e-6f) << "green below blue at " << x << "," << y;
            ASSERT_EQ(out.at(x, y)[3], 1.0f);
        }
    }
    // Along the row through the spot the added red falls from the spot's edge outwards.
    EXPECT_GT(added(out, frame, 34, 18)[0], 0.02f);
    for (int x = 34; x < 44; ++x) {
        EXPECT_GE(added(out, frame, x, 18)[0] + 1e-6f, added(out, frame, x + 1, 18)[0]) << "at " << x;
    }
    // Column 34 is the first one outside the square. Together with the next line this demands a
    // real fall-off, which the loop alone would not, since equal neighbours satisfy it.
    EXPECT_GT(added(out, frame, 34, 18)[0], 2.0f * added(out, frame, 40, 18)[0]);
    EXPECT_LT(added(out, frame, 60, 18)[0], 1e-3f);
}

TEST(Halation, BlueCompensationLowersBlueOnlyWhereTheGlowHasRed)
{
    // The background has plenty of blue, so there is something for the compensation to lower.
    const Image frame = spots(Rgba{0.1f, 0.1f, 0.5f, 1.0f}, {{20, 18}});
    State plain = halation_state();
    State compensated = plain;
    compensated.halation_options.blue_compensation.value = 100.0f;
    const Image a = run_halation(plain, frame);
    const Image b = run_halation(compensated, frame);
    int lowered = 0;
    for (int y = 0; y < frame_height; ++y) {
        for (int x = 0; x < frame_width; ++x) {
            const float red = added(a, frame, x, y)[0];
            // Red and green must stay the same, as the compensation only touches blue.
            EXPECT_FLOAT_EQ(a.at(x, y)[0], b.at(x, y)[0]);
            EXPECT_FLOAT_EQ(a.at(x, y)[1], b.at(x, y)[1]);
            if (red == 0.0f) {
                EXPECT_NEAR(a.at(x, y)[2], b.at(x, y)[2], 1e-6f) << "at " << x << "," << y;
            } else if (red > 1e-3f) {
                EXPECT_LT(b.at(x, y)[2], a.at(x, y)[2]) << "at " << x << "," << y;
                ++lowered;
            }
        }
    }
    // Makes sure that the strict comparison above was really reached, and not only at a few
    // pixels.
    EXPECT_GT(lowered, 10);
}

TEST(Halation, AnOverscanMaskHoldsTheGlowBackWhereItIsBlack)
{
    // One spot lies in each half, so the mask has light to hold back on the left and light to let
    // through on the right.
    const Image frame = spots(Rgba{0.05f, 0.05f, 0.05f, 1.0f}, {{16, 18}, {48, 18}});
    Image half = test::uniform_image(Rgba{1.0f, 1.0f, 1.0f, 1.0f}, frame_width, frame_height);
    for (int y = 0; y < frame_height; ++y) {
        for (int x = 0; x < frame_width / 2; ++x) {
            half.set(x, y, Rgba{0.0f, 0.0f, 0.0f, 0.0f});
        }
    }
    const Image unmasked = run_halation(halation_state(), frame);
    // A 1 x 1 mask counts as none.
    EXPECT_EQ(run_halation(halation_state(), frame, test::upload(test::uniform_image(Rgba{}, 1, 1))).rgba, unmasked.rgba);
    const Image masked = run_halation(halation_state(), frame, test::upload(half));
    for (int y = 0; y < frame_height; ++y) {
        for (int x = 0; x < frame_width; ++x) {
            // Both halves are compared exactly: a mask of 0 adds nothing to the frame, and a mask
            // of 1 multiplies the light without changing it.
            const Rgba expected = x < frame_width / 2 ? frame.at(x, y) : unmasked.at(x, y);
            ASSERT_EQ(masked.at(x, y), expected) << "at " << x << "," << y;
        }
    }
    // Column 19 is in the blocked half, so this proves that there was a glow for the mask to
    // remove.
    EXPECT_GT(added(unmasked, frame, 19, 18)[0], 0.02f);
}

TEST(Halation, MaskViewShowsTheAddedLightAloneInTheUnitRange)
{
    Image frame = test::random_image(41, frame_width, frame_height);
    const Image spotted = spots(Rgba{}, {{10, 10}, {40, 20}});
    for (std::size_t i = 0; i < frame.rgba.size(); ++i) {
        // The maximum puts full white squares on the darkened noise and leaves the noise untouched
        // elsewhere, because the spots' background is zero.
        frame.rgba[i] = std::max(frame.rgba[i] * 0.5f, spotted.rgba[i]);
    }
    State view = halation_state();
    view.halation_options.mask_view.mode = true;
    const Image normal = run_halation(halation_state(), frame);
    const Image shown = run_halation(view, frame);
    for (int y = 0; y < frame_height; ++y) {
        for (int x = 0; x < frame_width; ++x) {
            const Rgba v = shown.at(x, y);
            const Rgba a = added(normal, frame, x, y);
            for (int c = 0; c < 3; ++c) {
                ASSERT_GE(v[c], 0.0f);
                ASSERT_LE(v[c], 1.0f);
                // The view is compared with the light the normal run added, clamped in the same
                // way, so both modes must agree on its strength.
                ASSERT_NEAR(v[c], std::clamp(a[c], 0.0f, 1.0f), 1e-6f) << "at " << x << "," << y << " channel " << c;
            }
            ASSERT_EQ(v[3], frame.at(x, y)[3]);
        }
    }
}

TEST(Halation, AUniformFrameIsChangedAndInPlaceGivesTheSameResult)
{
    const Image grey = test::uniform_image(Rgba{0.7f, 0.7f, 0.7f, 1.0f}, frame_width, frame_height);
    const Image out = run_halation(halation_state(), grey);
    // Blurring cannot change a flat frame, but the contrast curve can: with a lower edge of 0 it
    // turns 0.7 into 0.49 x 1.6 = 0.784, which is above the input and so counts as light.
    EXPECT_GT(test::largest_difference(out, grey), 5e-3f);
    EXPECT_EQ(run_halation(halation_state(), grey, {}, true).rgba, out.rgba);
}

TEST(Halation, WithoutASourceTheResampleFailsAndNothingIsWritten)
{
    const Image marker = test::uniform_image(Rgba{0.25f, 0.5f, 0.75f, 1.0f}, 8, 4);
    const Texture destination = test::upload(marker);
    // The destination is given and the source is null, so process without arguments fails at its
    // first step, the resample, before the layer pass could write anything.
    HalationKernel kernel(test::gpu_queue(), halation_state(), nullptr, destination, true);
    try {
        kernel.process();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "get_encoder_size must be defined for kernel: kernel_bilinear");
    }
    EXPECT_EQ(test::download(*destination).rgba, marker.rgba);
    // The failed run must not make the kernel let go of the texture it was given.
    EXPECT_EQ(kernel.get_destination(), destination);
}

} // namespace
} // namespace velgrane
