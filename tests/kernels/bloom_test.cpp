/*
 * Checks the bloom pass by computing the same picture a second way. Device kernels are compared
 * with formulas evaluated on the CPU, the emitter with its steps launched one at a time, and the
 * whole pass with reference_bloom, which chains the same kernels and generic passes. The order in
 * both chains is threshold, complement, blurs, brightness, weighting by the complement, then the
 * edge mask. The pass goes on to diffuse the result and blend it onto the frame. Since the chains
 * reuse the kernels under BloomDevice, a failure there can also show up in the later tests.
 */
#include "gpu/edges_detector.h"
#include "gpu/fast_blur.h"
#include "gpu/resample_kernel.h"
#include "kernels/bloom.h"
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

// At the default basic size of 18 this height gives a working scale of 18 / 36 = 0.5, so the pass
// works on 32 by 18 texels. Changing either number changes which scales the Bloom tests reach, and
// the patches in highlights() need at least 48 columns and 20 rows.
constexpr int frame_width = 64;
constexpr int frame_height = 36;

// With t = 0 the result is exactly a for finite inputs. With t = 1 it may differ from b by
// rounding, because b - a is rounded first.
float mix(float a, float b, float t) { return a + (b - a) * t; }
// The weights add up to 1, so a grey colour has its own value as luma, and alpha takes no part.
float luma(const Rgba& c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }
Rgba scaled_rgb(const Rgba& c, float f) { return {c[0] * f, c[1] * f, c[2] * f, c[3]}; }

// ---- Host references of the six device kernels, from their formulas.

Rgba threshold_reference(const Rgba& c, float upper, float falloff)
{
    // The test is strict, so a luma equal to the threshold counts as bright.
    const float a = luma(c) < upper ? 0.0f : 1.0f;
    // A bright texel has the factor 1 whatever the falloff, and a dark one has 1 - falloff. With
    // falloff 0.3 a dark red of 0.2 becomes 0.2 x 0.7 = 0.14, while a bright texel is unchanged.
    return scaled_rgb(c, mix(std::min(4.0f * a, 1.0f), 1.0f, 1.0f - falloff));
}

Rgba reversed_reference(const Rgba& c, bool inverse)
{
    // Without the flag the colour passes through unchanged. With it only the three colour channels
    // are complemented, and alpha is kept.
    return inverse ? Rgba{1.0f - c[0], 1.0f - c[1], 1.0f - c[2], c[3]} : c;
}

Rgba inverse_blend_reference(const Rgba& b, const Rgba& i)
{
    // Clamping comes before the luma, so a channel outside 0 to 1 cannot push the weight out of
    // that range. The zero alpha is a filler that luma does not read.
    const Rgba clamped{std::clamp(i[0], 0.0f, 1.0f), std::clamp(i[1], 0.0f, 1.0f), std::clamp(i[2], 0.0f, 1.0f), 0.0f};
    return scaled_rgb(b, luma(clamped));
}

// The settings of the final blend. With mode set the result is the added light alone, otherwise
// the light on top of the input. The other three act as blend fractions: 0 switches the effect off
// and 1 applies it in full, where for saturation 0 means a grey glow.
struct BlenderParams {
    bool mode = false;
    float lights_mask_level = 1.0f;
    float impact = 0.6f;
    float saturation = 1.0f;
};

// Works out the light that b adds to the input in, and returns it alone or on top of in. A null
// overscan means the glow has no further factor, which is not the same as an overscan of zeros, as
// that would remove the glow.
Rgba glow_blender_reference(const Rgba& b, const Rgba& in, const Rgba& m, const Rgba* overscan, const BlenderParams& p)
{
    const float mask_opacity = std::clamp(std::max(m[0], m[1]), 0.0f, 1.0f);
    // Bright input receives less glow. An input luma of 0.0625 has the fourth root 0.5, so at
    // level 1 the mask is 0.5 and at level 0.4 it is 0.8. White at level 1 gives 0, and at level 0
    // the mask is 1 for any input.
    const float luma_mask = std::clamp(1.0f - mix(0.0f, std::pow(luma(in), 0.25f), p.lights_mask_level), 0.0f, 1.0f);
    Rgba result;
    for (int c = 0; c < 4; ++c) {
        float glow = b[c] * mask_opacity * luma_mask;
        glow = std::max(glow, b[c]);
        if (overscan) {
            glow *= (*overscan)[c];
        }
        // For a glow that is not negative this is in + glow x luma_mask, so the luma mask enters
        // here even though the maximum above cancels it. With in 0.2, glow 0.5, mask 0.5 and
        // impact 0.6, r goes to 0.45 and then to 0.35, which leaves 0.15 as the added light.
        float r = mix(in[c], std::max(in[c], in[c] + glow), luma_mask);
        r = mix(in[c], r, p.impact);
        // Only the difference from the input is clamped. The sum formed below is not, so the
        // output can exceed 1.
        result[c] = std::clamp(r - in[c], 0.0f, 1.0f);
    }
    // The grey is taken before the loop overwrites the channels, so all three are mixed towards
    // the same value. Taking it inside the loop would use channels that are already changed.
    const float grey = luma(result);
    for (int c = 0; c < 3; ++c) {
        result[c] = mix(grey, result[c], p.saturation);
        if (!p.mode) {
            result[c] += in[c];
        }
    }
    // Alpha is the input's in both modes. The fourth channel worked out in the loop above is
    // dropped.
    return {result[0], result[1], result[2], in[3]};
}

// Builds the image a kernel should write by calling reference(x, y) for each texel. The callable
// captures its own inputs and does its own sampling, so sources of another size than w by h need
// no special handling here.
template <typename Reference>
Image expected_image(int w, int h, Reference reference)
{
    Image out = test::uniform_image(Rgba{}, w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            out.set(x, y, reference(x, y));
        }
    }
    return out;
}

// ---- The device kernels against the references.

TEST(BloomDevice, PerPixelKernels)
{
    constexpr int w = 16;
    constexpr int h = 9;
    const Image source = test::random_image(51, w, h);
    Image bright = source;
    // The loop scales alpha along with the colour, so the threshold check also covers alpha values
    // that must come through unscaled.
    for (float& v : bright.rgba) {
        v *= 1.4f;
    }
    const Image other = test::random_image(52, 7, 5);  // read bilinearly
    // The launches below share this one destination and overwrite it, so each check has to follow
    // its own launch before the next one starts.
    const Texture destination = test::upload(test::uniform_image(Rgba{}, w, h));
    const auto check = [&](const char* what, const Image& expected) {
        EXPECT_TRUE(test::images_near(test::download(*destination), expected, 2e-6f)) << what;
    };

    // The pairs cover a partial falloff, a falloff of 1 that turns dark texels black, and a
    // falloff of 0 whose factor is 1 on both sides of the threshold, so the image must come back
    // unchanged.
    for (const auto& [upper, falloff] : {std::pair{0.5f, 0.3f}, std::pair{1.0f, 1.0f}, std::pair{0.7f, 0.0f}}) {
        test::run_kernel("kernel_glowUpperThreshold", test::upload(bright), destination, [&](CommandEncoder& e) {
            e.set(upper, 2);
            e.set(falloff, 3);
        });
        check("threshold", expected_image(w, h, [&](int x, int y) { return threshold_reference(bright.at(x, y), upper, falloff); }));
    }
    for (const bool inverse : {true, false}) {
        test::run_kernel("kernel_glowReveresedEdges", test::upload(source), destination,
            [&](CommandEncoder& e) { e.set(inverse, 2); });
        check("reversed", expected_image(w, h, [&](int x, int y) { return reversed_reference(source.at(x, y), inverse); }));
    }
    // The argument is an exponent of two: 1.375 multiplies the colour by about 2.59. It is also
    // what the emitter passes for its default brightness, 0.55 x 2.5.
    test::run_kernel("kernel_glowBrightness", test::upload(source), destination, [&](CommandEncoder& e) { e.set(1.375f, 2); });
    check("brightness", expected_image(w, h, [&](int x, int y) { return scaled_rgb(source.at(x, y), std::exp2(1.375f)); }));

    Image inverse = test::random_image(53, 7, 5);
    for (float& v : inverse.rgba) {
        // Maps 0 to -0.3 and 1 to 1.3, so both ends of the clamp can be reached.
        v = v * 1.6f - 0.3f;  // clamped by the kernel
    }
    const Texture inverse_texture = test::upload(inverse);
    test::run_kernel("kernel_glowBlendInverseMask", test::upload(source), destination,
        [&](CommandEncoder& e) { e.set(inverse_texture, 2); });
    // The mask has 7 by 5 texels against 16 by 9 in the output. The reference samples it first and
    // clamps afterwards, and the kernel has to keep that order, as clamping before the filter
    // gives other values near the ends.
    check("inverse blend", expected_image(w, h, [&](int x, int y) {
        return inverse_blend_reference(source.at(x, y), test::sampled(inverse, w, h, x, y));
    }));

    const Texture other_texture = test::upload(other);
    test::run_kernel("kernel_glowMaskBlender", test::upload(source), destination,
        [&](CommandEncoder& e) { e.set(other_texture, 2); });
    check("mask blender", expected_image(w, h, [&](int x, int y) {
        const Rgba m = test::sampled(other, w, h, x, y);
        return scaled_rgb(source.at(x, y), std::max(m[0], m[1]));
    }));
}

TEST(BloomDevice, GlowBlender)
{
    // Two whole runs of sixteen texels and a short one.
    constexpr int w = 37;
    constexpr int h = 9;
    const Image frame = test::random_image(61, w, h);
    const Image blurred = test::random_image(62, 8, 5);
    const Image mask = test::random_image(63, 8, 5);
    const Image overscan = test::random_image(64, w, h);
    struct Case {
        BlenderParams params;
        bool masked;
    };
    // The cases cover both modes with and without an overscan. The third has no luma mask and no
    // saturation, and the fourth has no impact in mask view, so its colour must be black.
    for (const Case& c : {Case{{false, 1.0f, 0.6f, 1.0f}, false}, Case{{true, 0.4f, 1.0f, 0.3f}, true},
             Case{{false, 0.0f, 0.8f, 0.0f}, true}, Case{{true, 1.0f, 0.0f, 1.0f}, false}}) {
        const Texture destination = test::upload(test::uniform_image(Rgba{}, w, h));
        const BlenderParams& p = c.params;
        // Textures bound as arguments must outlive the launch.
        const Texture frame_texture = test::upload(frame);
        const Texture mask_texture = test::upload(mask);
        // Without an overscan the kernel still needs a texture at this index and gets a single
        // texel of zeros. The expectation then leaves the factor out, so the kernel must not
        // multiply by that texel, which would remove the glow.
        const Texture overscan_texture = c.masked ? test::upload(overscan) : test::upload(test::uniform_image(Rgba{}, 1, 1));
        test::run_lanes_kernel("kernel_glowBlender", test::upload(blurred), destination, [&](CommandEncoder& e) {
            e.set(frame_texture, 2);
            e.set(mask_texture, 3);
            e.set(p.mode, 4);
            e.set(p.lights_mask_level, 5);
            e.set(p.impact, 6);
            e.set(p.saturation, 7);
            e.set(overscan_texture, 8);
        });
        const Image expected = expected_image(w, h, [&](int x, int y) {
            const Rgba o = overscan.at(x, y);
            return glow_blender_reference(test::sampled(blurred, w, h, x, y), frame.at(x, y),
                test::sampled(mask, w, h, x, y), c.masked ? &o : nullptr, p);
        });
        EXPECT_TRUE(test::images_near(test::download(*destination), expected, 2e-6f)) << "mode " << p.mode << " impact " << p.impact;

        // The glow is max(b x mask x luma mask, b) = b with both factors in [0, 1]: the emitter
        // mask takes no part in the blend, whatever it holds.
        const Texture other_mask = test::upload(test::random_image(65, 8, 5));
        const Texture again = test::upload(test::uniform_image(Rgba{}, w, h));
        test::run_lanes_kernel("kernel_glowBlender", test::upload(blurred), again, [&](CommandEncoder& e) {
            e.set(frame_texture, 2);
            e.set(other_mask, 3);
            e.set(p.mode, 4);
            e.set(p.lights_mask_level, 5);
            e.set(p.impact, 6);
            e.set(p.saturation, 7);
            e.set(overscan_texture, 8);
        });
        // Exact equality is possible because nothing but the mask differs between the two
        // launches.
        EXPECT_EQ(test::download(*again).rgba, test::download(*destination).rgba);
    }
}

// ---- The emitter.

TEST(BloomEmitter, DarkensWhatIsBelowTheUpperThresholdByTheFalloff)
{
    // A luma ramp over the row, with colour; with no spread the emitter's output is its
    // threshold times the luma of the thresholded image's complement, times the gain.
    constexpr int w = 32;
    constexpr int h = 4;
    Image ramp = test::uniform_image(Rgba{}, w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Dividing by w - 1 makes the last column exactly 1. In row 0 the luma is about 0.826
            // v, so the threshold of 0.6 falls between columns 22 and 23.
            const float v = static_cast<float>(x) / static_cast<float>(w - 1);
            ramp.set(x, y, Rgba{v, v * 0.8f, v * (0.5f + 0.1f * static_cast<float>(y)), 1.0f});
        }
    }
    for (const float falloff : {0.0f, 0.3f, 1.0f}) {
        // The order is upper threshold, radius, brightness, inverse radius, falloff. Both radii
        // are 0, which leaves the blurs without effect, and the brightness of 0.4 gives the gain
        // 2^(0.4 x 2.5) = 2 used in the expectation.
        const FilmBloomEmitterKernel::Options options{0.6f, 0.0f, 0.4f, 0.0f, falloff};
        const Texture source = test::upload(ramp);
        const Texture destination = test::upload(test::uniform_image(Rgba{}, w, h));
        FilmBloomEmitterKernel(test::gpu_queue(), options, nullptr, nullptr, true).process(source, destination);
        const Image out = test::download(*destination);
        const Image expected = expected_image(w, h, [&](int x, int y) {
            // The complement is taken of the thresholded colour, not of the ramp, so the falloff
            // also changes the weight. At column 4 of row 0 a falloff of 0.3 lowers the luma from
            // about 0.107 to 0.075, and the weight is about 0.925.
            const Rgba t = threshold_reference(ramp.at(x, y), 0.6f, falloff);
            return scaled_rgb(inverse_blend_reference(t, reversed_reference(t, true)), 2.0f);
        });
        EXPECT_TRUE(test::images_near(out, expected, 2e-6f)) << "falloff " << falloff;
        // Emitters keep their colour before the weighting; the rest lose the falloff.
        const Rgba below = threshold_reference(ramp.at(4, 0), 0.6f, falloff);
        EXPECT_FLOAT_EQ(below[0], ramp.at(4, 0)[0] * (1.0f - falloff));
    }
}

// The brightness, the inverse mask's weighting and the mask blender in one launch give what the
// three launches give, bit for bit: the glow between them is rounded to half as its texture
// stores it, and the frame's own format (float or half) reaches the working textures.
// The emitter's steps composed from the named kernels and the fast blur's whole passes, the
// inverse mask at full size between them; with `edges` the mask blender after them.
void emitter_by_launches(const FilmBloomEmitterKernel::Options& o, const Texture& source, const Texture& glow,
    const Texture& edges, const Texture& blended)
{
    // The inverse mask takes the source's size and format, while the glow keeps the format its
    // caller chose. The two are therefore rounded differently when the source is float and the
    // glow half.
    const Texture inverse = TextureHolder::Make(test::gpu_queue(), source->get_desc());
    test::run_kernel("kernel_glowUpperThreshold", source, glow, [&](CommandEncoder& e) {
        e.set(o.upper, 2);
        e.set(o.falloff, 3);
    });
    // This has to read the glow before it is blurred below. Swapping the steps would give the
    // complement of the spread light instead of the thresholded image.
    test::run_kernel("kernel_glowReveresedEdges", glow, inverse, [&](CommandEncoder& e) { e.set(true, 2); });
    FastBlur(test::gpu_queue(), inverse, inverse, o.inverse_radius, true).process();
    FastBlur(test::gpu_queue(), glow, glow, o.radius, true).process();
    // The options hold the brightness as a fraction, and the kernel takes an exponent of two. A
    // brightness of 0.7 becomes 1.75, a gain of about 3.36.
    test::run_kernel("kernel_glowBrightness", glow, glow, [&](CommandEncoder& e) { e.set(o.brightness * 2.5f, 2); });
    test::run_kernel("kernel_glowBlendInverseMask", glow, glow, [&](CommandEncoder& e) { e.set(inverse, 2); });
    if (edges) {
        test::run_kernel("kernel_glowMaskBlender", glow, blended, [&](CommandEncoder& e) { e.set(edges, 2); });
    }
}

// The inverse mask's blur at full size (radius 3), on a copy shrunk 4 and 16 times (60, 268.8):
// where it shrinks, its complement is taken in the shrink and its enlargement is sampled by the
// last launch, rounded as the mask's own texture would store it.
TEST(BloomEmitter, ItsLastStepsAndTheMaskBlenderInOneLaunchEqualTheLaunchesOneByOne)
{
    constexpr int w = 37;
    constexpr int h = 9;
    Image picture = test::random_image(66, w, h);
    for (float& v : picture.rgba) {
        v = v * 1.4f;  // emitters above the threshold
    }
    const Image edge_image = test::random_image(67, w, h);
    const auto blank = [&](TextureDesc::PixelFormat format) { return test::upload(test::uniform_image(Rgba{}, w, h), format); };
    for (const auto format : {TextureDesc::rgba32float, TextureDesc::rgba16float}) {
        for (const float inverse_radius : {3.0f, 60.0f, 268.8f}) {
            const FilmBloomEmitterKernel::Options options{0.55f, 2.0f, 0.7f, inverse_radius, 0.4f};
            const Texture source = test::upload(picture, format);
            const Texture edges = test::upload(edge_image, format);
            const Texture glow = blank(TextureDesc::rgba16float);
            const Texture blended = blank(format);
            // The two textures filled here are the expected result for the comparisons in this
            // round, including the one for process().
            emitter_by_launches(options, source, glow, edges, blended);

            const Texture one_glow = blank(TextureDesc::rgba16float);
            const Texture one_blended = blank(format);
            FilmBloomEmitterKernel emitter(test::gpu_queue(), options, nullptr, nullptr, true);
            emitter.set_source(source);
            emitter.set_destination(one_glow);
            // The source and destination must be set before this call. It stops short of the
            // brightness step, so one_glow is not finished until brightness_and_mask_blend has
            // run.
            emitter.process_until_brightness();
            emitter.brightness_and_mask_blend(edges, one_blended);
            const auto where = [&] { return ::testing::Message() << "format " << format << " inverse radius " << inverse_radius; };
            EXPECT_EQ(test::download(*one_glow).rgba, test::download(*glow).rgba) << "glow, " << where();
            EXPECT_EQ(test::download(*one_blended).rgba, test::download(*blended).rgba) << "blended, " << where();
            // Guards the comparisons above: if the edge map left the glow nearly unchanged, a
            // launch that skipped the blend could pass as well.
            EXPECT_GT(test::largest_difference(test::download(*blended), test::download(*glow)), 0.05f);

            // Without a blend the launch writes the glow alone; process() keeps its launches.
            const Texture untouched = blank(format);
            const Texture alone = blank(TextureDesc::rgba16float);
            FilmBloomEmitterKernel glow_only(test::gpu_queue(), options, nullptr, nullptr, true);
            glow_only.set_source(source);
            glow_only.set_destination(alone);
            glow_only.process_until_brightness();
            glow_only.brightness_and_mask_blend(edges, nullptr);
            EXPECT_EQ(test::download(*alone).rgba, test::download(*glow).rgba) << "glow alone, " << where();
            const Texture processed = blank(TextureDesc::rgba16float);
            FilmBloomEmitterKernel(test::gpu_queue(), options, nullptr, nullptr, true).process(source, processed);
            EXPECT_EQ(test::download(*processed).rgba, test::download(*glow).rgba) << "process(), " << where();
        }
    }
}

// ---- The pass.

State bloom_state(float basic_size = 18.0f)
{
    State state;
    state.bloom_options.include = true;
    state.bloom_options.enabled = true;
    state.bloom_options.basic_size = basic_size;
    // The canvas is twice the 64 by 36 frame on both axes. reference_bloom takes its scale from
    // the frame's height alone, so a pass that used the canvas height instead would work at
    // another size and fail the comparison.
    state.grain_options.canvas_size = {128.0f, 72.0f};
    return state;
}

// The frame in `format`; the destination (unless in place) in float, so that no rounding of
// the result hides a difference in the steps before it.
Image run_bloom(const State& state, const Image& frame, bool in_place = false,
    TextureDesc::PixelFormat format = TextureDesc::rgba32float)
{
    const Texture source = test::upload(frame, format);
    // In place the result is stored in the frame's own format, so an exact comparison with a
    // separate float destination only makes sense for a float frame.
    const Texture destination = in_place ? source : test::upload(test::uniform_image(Rgba{}, frame.width, frame.height));
    FilmBloomKernel kernel(test::gpu_queue(), state, nullptr, nullptr, true);
    kernel.process(source, destination);
    return test::download(*destination);
}

Image highlights()
{
    Image frame = test::random_image(71, frame_width, frame_height);
    for (float& v : frame.rgba) {
        v *= 0.3f;
    }
    // Two patches stand out from the dimmed background. The warm one has a luma of about 0.87 and
    // the blue one about 0.56, so an upper threshold between them, such as 0.75, lets only the
    // warm patch keep its full colour.
    for (int y = 12; y < 20; ++y) {
        for (int x = 20; x < 26; ++x) {
            frame.set(x, y, Rgba{1.0f, 0.9f, 0.4f, 1.0f});
        }
        for (int x = 44; x < 48; ++x) {
            frame.set(x, y, Rgba{0.3f, 0.6f, 1.0f, 1.0f});
        }
    }
    return frame;
}

// The resizer's bilinear read of an image into its own size: each texel the mix of itself and
// the texels before it on both axes, at the fractions of a -0.1 texel shift.
Image resized_to_own_size(const Image& image)
{
    // Clamps coordinates before the first row or column to the edge, so column 0 mixes a texel
    // with itself and keeps its value on that axis. No upper clamp is needed because the reads
    // never go past x and y.
    const auto at = [&](int x, int y) { return image.at(std::max(x, 0), std::max(y, 0)); };
    const auto fraction = [](int i) {
        // The fraction is about 0.9 for each index: 5 gives 4.9 and 0 gives -0.1, whose floor is
        // -1. A texel thus keeps nine tenths of itself and takes one tenth of its predecessor on
        // each axis.
        const float p = static_cast<float>(i) - 0.1f;
        return p - std::floor(p);
    };
    return expected_image(image.width, image.height, [&](int x, int y) {
        const float fx = fraction(x);
        Rgba top;
        Rgba bottom;
        Rgba out;
        for (int c = 0; c < 4; ++c) {
            top[c] = mix(at(x - 1, y - 1)[c], at(x, y - 1)[c], fx);
            bottom[c] = mix(at(x - 1, y)[c], at(x, y)[c], fx);
            out[c] = mix(top[c], bottom[c], fraction(y));
        }
        return out;
    });
}

// An image as a texture of the format stores it.
Image stored_as(const Image& image, TextureDesc::PixelFormat format)
{
    return test::download(*test::upload(image, format));
}

// The diffusion's shrink blends the glow with the edge map as it was before its resize to its
// own size, and takes that resize in its reads: it gives what the resize, the mask blender and
// the fast blur's shrink give one by one, each stored in the blend's format. Shrunk two and four
// times, on one axis only, and not at all; that format float or half float.
TEST(BloomDevice, TheMaskBlendShrinkTakesTheEdgesResizeInItsReads)
{
    constexpr int w = 41;
    constexpr int h = 23;
    Image glow_image = test::random_image(71, w, h);
    for (float& v : glow_image.rgba) {
        v = v * 1.5f;
    }
    const Texture glow = test::upload(glow_image, TextureDesc::rgba16float);
    // Reading the uploads back gives the values after rounding to half, which are what the kernel
    // reads. Using the original float images would add that rounding error to the comparison.
    const Image glow_stored = test::download(*glow);
    const Texture map = test::upload(test::random_image(72, w, h), TextureDesc::rgba16float);
    const Image map_stored = test::download(*map);
    const auto blend_with = [&](const Image& edges) {
        return expected_image(w, h, [&](int x, int y) {
            const Rgba e = edges.at(x, y);
            return scaled_rgb(glow_stored.at(x, y), std::max(e[0], e[1]));
        });
    };
    struct Size {
        int width, height;
    };
    for (const auto format : {TextureDesc::rgba32float, TextureDesc::rgba16float}) {
        // The inner rounding stands for the resized edge map's texture and the outer one for the
        // blend's texture. Both use the format under test, and leaving either out would miss a
        // rounding that the separate steps make in half.
        const Image blend = stored_as(blend_with(stored_as(resized_to_own_size(map_stored), format)), format);
        // The same blend without the resize's shift. It serves only for the check that the shift
        // is large enough to be seen.
        const Image unshifted = stored_as(blend_with(map_stored), format);
        for (const Size s : {Size{20, 11}, Size{10, 5}, Size{w, 11}, Size{13, h}, Size{w, h}}) {
            const Texture out = test::upload(test::uniform_image(Rgba{}, s.width, s.height));
            test::run_kernel("kernel_bloom_mask_blend_shrink", glow, out, [&](CommandEncoder& e) {
                e.set(map, 2);
                // Tells the kernel to round as a half texture would. The output here is float in
                // both rounds, so the kernel cannot derive this from its destination.
                e.set(format == TextureDesc::rgba16float, 3);
            });
            const Image got = test::download(*out);
            const auto shrunk = [&](const Image& image) {
                return expected_image(s.width, s.height, [&](int x, int y) {
                    return test::sampled(image, static_cast<std::uint64_t>(s.width),
                        static_cast<std::uint64_t>(s.height), static_cast<std::uint64_t>(x),
                        static_cast<std::uint64_t>(y));
                });
            };
            EXPECT_LE(test::largest_difference(got, shrunk(blend)), 2e-6f)
                << "format " << format << " shrunk to " << s.width << " x " << s.height;
            // A kernel that ignored the 0.1 texel shift would match this image, so the result has
            // to differ from it clearly.
            EXPECT_GT(test::largest_difference(got, shrunk(unshifted)), 0.05f);
        }
    }
}

TEST(Bloom, TheThresholdsEndsAndTheDerivedRadii)
{
    State state = bloom_state();
    auto& b = state.bloom_options.bloom;
    // The values are the upper value, the minimum and the maximum. The position within the range
    // is reversed and mapped to 1 down to 0.5: 40 between 20 and 60 lies halfway, giving (1 - 0.5)
    // x 0.5 + 0.5 = 0.75.
    b.thresholds = {100.0f, 0.0f, 100.0f};
    EXPECT_FLOAT_EQ(FilmBloomKernel::emitter_options(state).upper, 0.5f);
    b.thresholds = {20.0f, 20.0f, 60.0f};
    EXPECT_FLOAT_EQ(FilmBloomKernel::emitter_options(state).upper, 1.0f);
    b.thresholds = {40.0f, 20.0f, 60.0f};
    EXPECT_FLOAT_EQ(FilmBloomKernel::emitter_options(state).upper, 0.75f);
    // Defaults: d = 0.7, brightness 0.55, falloff 0.3, inverse radius 32 times the radius.
    const auto o = FilmBloomKernel::emitter_options(bloom_state());
    // This is 12 x 0.7, and the inverse radius below is 32 times as much.
    EXPECT_FLOAT_EQ(o.radius, 8.4f);
    EXPECT_FLOAT_EQ(o.brightness, 0.55f);
    EXPECT_FLOAT_EQ(o.inverse_radius, 268.8f);
    EXPECT_FLOAT_EQ(o.falloff, 0.3f);
}

// The steps composed from the generic passes and the device kernels as the pass is described.
Image reference_bloom(const State& state, const Image& frame, TextureDesc::PixelFormat format)
{
    const void* queue = test::gpu_queue();
    const auto& o = state.bloom_options;
    const Texture source = test::upload(frame, format);
    const Texture destination = test::upload(test::uniform_image(Rgba{}, frame.width, frame.height));
    // The scale never exceeds 1, so a basic size of 72 on a height of 36 works at the frame's own
    // size. A basic size of 12 gives a third, and the casts cut 21.3 columns down to 21.
    const float s = std::fmin(o.basic_size / static_cast<float>(frame.height), 1.0f);
    TextureDesc desc = source->get_desc();
    desc.width = static_cast<std::uint64_t>(static_cast<float>(frame.width) * s);
    desc.height = static_cast<std::uint64_t>(static_cast<float>(frame.height) * s);
    const Texture resampled = TextureHolder::Make(queue, desc);
    const Texture blurred = TextureHolder::Make(queue, desc);
    const Texture edges = TextureHolder::Make(queue, desc);
    const Texture inverse = TextureHolder::Make(queue, desc);
    // Changed only after the other textures are made, so they keep the frame's format and the glow
    // alone is always half. Moving this line up would change where the reference rounds.
    desc.pixel_format = TextureDesc::rgba16float;
    const Texture glow = TextureHolder::Make(queue, desc);
    const float d = map_value(o.bloom.diffusion_amount);
    const auto& t = o.bloom.thresholds;
    const float upper = (1.0f - (t.upper_value - t.min) / (t.max - t.min)) * 0.5f + 0.5f;

    ResampleKernel(queue, source, resampled, VLGR_BoxAverage, true).process();
    // The edges are found on the shrunken frame. This and the threshold have to run before the
    // mask blender, which reuses the same texture for its output.
    EdgesDetector(queue, {map_value(o.edges_mask.details_radius), o.edges_mask.edge_radius, o.edges_mask.edge_width,
                      o.edges_mask.edge_strength},
        resampled, edges, true)
        .process();
    test::run_kernel("kernel_glowUpperThreshold", resampled, glow, [&](CommandEncoder& e) {
        e.set(upper, 2);
        e.set(map_value(o.falloff), 3);
    });
    test::run_kernel("kernel_glowReveresedEdges", glow, inverse, [&](CommandEncoder& e) { e.set(true, 2); });
    FastBlur(queue, inverse, inverse, o.bloom.inverse_mask.edge_radius * d * 12.0f, true).process();
    FastBlur(queue, glow, glow, d * 12.0f, true).process();
    test::run_kernel("kernel_glowBrightness", glow, glow,
        [&](CommandEncoder& e) { e.set(map_value(o.bloom.brightness_amplify) * 2.5f, 2); });
    test::run_kernel("kernel_glowBlendInverseMask", glow, glow, [&](CommandEncoder& e) { e.set(inverse, 2); });
    // From here on resampled holds the masked glow and no longer the frame. That is safe for the
    // last blend because it reads the full-size source.
    test::run_kernel("kernel_glowMaskBlender", glow, resampled, [&](CommandEncoder& e) { e.set(edges, 2); });
    // The wide diffusion has three times the glow's radius: 36 x 0.7 = 25.2 texels of the working
    // size with the default amount.
    FastBlur(queue, resampled, blurred, d * 36.0f, true).process();
    const Texture placeholder = test::upload(test::uniform_image(Rgba{}, 1, 1));
    test::run_lanes_kernel("kernel_glowBlender", blurred, destination, [&](CommandEncoder& e) {
        e.set(source, 2);
        e.set(glow, 3);
        e.set(o.mask_view.mode, 4);
        e.set(map_value(o.lights_mask_level), 5);
        e.set(map_value(o.impact), 6);
        e.set(map_value(o.saturation), 7);
        e.set(placeholder, 8);
    });
    return test::download(*destination);
}

TEST(Bloom, FollowsItsStepsAtEveryWorkingSize)
{
    const Image frame = highlights();
    struct Case {
        float basic_size, diffusion, brightness, upper, details, falloff;
        bool mode;
    };
    // The basic sizes give the scales 1/2, 1/3 and, capped, 1. The other values move together with
    // them, so a failure in one case does not by itself point to the size.
    for (const Case c : {Case{18.0f, 70.0f, 50.0f, 80.0f, 50.0f, 30.0f, false},
             Case{12.0f, 40.0f, 90.0f, 50.0f, 20.0f, 70.0f, true},
             Case{72.0f, 100.0f, 20.0f, 95.0f, 90.0f, 0.0f, false}}) {
        State state = bloom_state(c.basic_size);
        auto& o = state.bloom_options;
        o.bloom.diffusion_amount.value = c.diffusion;
        o.bloom.brightness_amplify.value = c.brightness;
        o.bloom.thresholds.upper_value = c.upper;
        o.edges_mask.details_radius.value = c.details;
        o.falloff.value = c.falloff;
        o.mask_view.mode = c.mode;
        o.lights_mask_level.value = 60.0f;
        o.saturation.value = 70.0f;
        for (const auto format : {TextureDesc::rgba32float, TextureDesc::rgba16float}) {
            // The tolerance is wider than the 2e-6 of the single kernels because rounding
            // differences add up over the chain of steps.
            EXPECT_TRUE(test::images_near(run_bloom(state, frame, false, format), reference_bloom(state, frame, format), 1e-5f))
                << "basic size " << c.basic_size << " format " << format;
        }
    }
}

TEST(Bloom, NoImpactGivesTheInputOrBlackInMaskView)
{
    const Image frame = highlights();
    State state = bloom_state();
    state.bloom_options.impact.value = 0.0f;
    // Exact equality holds because a mix at 0 returns the input itself. The added light is then
    // exactly 0, and adding 0 to the input changes nothing.
    EXPECT_EQ(run_bloom(state, frame).rgba, frame.rgba);
    state.bloom_options.mask_view.mode = true;
    const Image shown = run_bloom(state, frame);
    for (int y = 0; y < frame_height; ++y) {
        for (int x = 0; x < frame_width; ++x) {
            ASSERT_EQ(shown.at(x, y), (Rgba{0.0f, 0.0f, 0.0f, frame.at(x, y)[3]})) << "at " << x << "," << y;
        }
    }
}

TEST(Bloom, NoSaturationAddsAGreyGlow)
{
    const Image frame = highlights();
    State state = bloom_state();
    state.bloom_options.saturation.value = 0.0f;
    state.bloom_options.lights_mask_level.value = 30.0f;
    const Image out = run_bloom(state, frame);
    float most = 0.0f;
    for (int y = 0; y < frame_height; ++y) {
        for (int x = 0; x < frame_width; ++x) {
            const Rgba o = out.at(x, y);
            const Rgba i = frame.at(x, y);
            const float r = o[0] - i[0];
            // At saturation 0 the three channels receive the same grey amount. The tolerance is
            // for the rounding of adding that amount to different inputs and subtracting them
            // again.
            ASSERT_NEAR(o[1] - i[1], r, 2e-6f) << "at " << x << "," << y;
            ASSERT_NEAR(o[2] - i[2], r, 2e-6f) << "at " << x << "," << y;
            ASSERT_GE(r, -1e-6f);
            most = std::max(most, r);
        }
    }
    // An output equal to the input would satisfy the checks in the loop, so some texel must really
    // have gained light.
    EXPECT_GT(most, 0.01f);
}

TEST(Bloom, FullLightsMaskOnWhiteGivesTheInputAndInPlaceMatches)
{
    const Image white = test::uniform_image(Rgba{1.0f, 1.0f, 1.0f, 1.0f}, frame_width, frame_height);
    // White has luma 1, so at a full lights mask the luma mask is 0 and no glow is added. The test
    // relies on the default state having that level.
    EXPECT_EQ(run_bloom(bloom_state(), white).rgba, white.rgba);
    const Image frame = highlights();
    // In place the last step reads the frame from the texture it writes. The equality shows that
    // no texel is read after it was replaced.
    EXPECT_EQ(run_bloom(bloom_state(), frame, true).rgba, run_bloom(bloom_state(), frame).rgba);
}

TEST(Bloom, WithoutASourceTheResampleFailsAndNothingIsWritten)
{
    const Image marker = test::uniform_image(Rgba{0.25f, 0.5f, 0.75f, 1.0f}, 8, 4);
    const Texture destination = test::upload(marker);
    // The destination given at construction is the frame's, never the resample's source.
    FilmBloomKernel kernel(test::gpu_queue(), bloom_state(), nullptr, destination, true);
    EXPECT_EQ(kernel.get_destination(), destination);
    try {
        kernel.process();
        // FAIL returns from the test at once, so the comparison of the destination is reached only
        // after the exception has been caught.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "get_encoder_size must be defined for kernel: kernel_box_average");
    }
    // The failure comes in the first step, before anything reaches the last blend, so the marker
    // must still be there bit for bit.
    EXPECT_EQ(test::download(*destination).rgba, marker.rgba);
}

} // namespace
} // namespace velgrane
