/*
 * Compares BlendKernel and the kernel_overlay_image function with the same arithmetic done on the
 * CPU. The blend tests upload small float images, mostly through run, and read the destination
 * back; reference then works out the expected colour texel by texel, with set_lum and lum serving
 * the two luma modes. Further tests cover zero opacity, a missing overlay, an overlay of another
 * size and a mirrored, shifted picture. Inputs are seeded, so a failure repeats.
 */
#include "gpu/blend_kernel.h"
#include "gpu/function.h"
#include "gpu/texture_holder.h"
#include "tests/gpu/image_reference.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velgrane {
namespace {

using test::Rgba;

// The weights add up to 1, so adding d to all three channels raises the luma by exactly d, apart
// from rounding. set_lum depends on this.
float lum(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

// The non-separable modes' luma change, pushed back into gamut around the luma.
std::array<float, 3> set_lum(std::array<float, 3> c, float l)
{
    const float d = l - lum(c[0], c[1], c[2]);
    for (float& v : c) {
        v += d;
    }
    // Equals l after the shift, up to rounding. Both corrections below scale the distances from m,
    // which leaves the luma where it is.
    const float m = lum(c[0], c[1], c[2]);
    // Lowest and highest channel are taken once, before either correction changes c.
    const float n = std::min({c[0], c[1], c[2]});
    const float x = std::max({c[0], c[1], c[2]});
    if (n < 0.0f) {
        for (float& v : c) {
            // Puts the lowest channel at 0: for v = n the fraction becomes -m. With a luma of 0 or
            // more and n below 0, the divisor is positive.
            v = m + (v - m) * m / (m - n);
        }
    }
    if (x > 1.0f) {
        for (float& v : c) {
            // Puts the highest channel at 1. Red (1, 0, 0) moved to luma 0.8 first becomes (1.501,
            // 0.501, 0.501), and this turns it into about (1, 0.715, 0.715), whose luma is still
            // 0.8.
            v = m + (v - m) * (1.0f - m) / (x - m);
        }
    }
    return c;
}

// The compositing of a fully opaque source layer o over the backdrop b in each mode (the overlay
// mode in its premultiplied form), then mixed with the backdrop by the weight.
Rgba reference(const Rgba& b, const Rgba& overlay, int mode, const Rgba& weight)
{
    Rgba o;
    for (int c = 0; c < 4; ++c) {
        // Lays the overlay on the backdrop by the overlay's own alpha, before any mode is applied:
        // 0.6 over 0.2 at alpha 0.5 gives 0.4. The alpha element goes through the same mix.
        o[c] = b[c] + (overlay[c] - b[c]) * overlay[3];
    }
    const auto clamp01 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    Rgba r{};
    switch (mode) {
    case VLGR_Normal: r = {clamp01(o[0]), clamp01(o[1]), clamp01(o[2]), 1.0f}; break;
    case VLGR_Luminosity: {
        // Backdrop colour with the source's luma; VLGR_Color swaps the two roles. Both keep the
        // backdrop's alpha.
        const auto c = set_lum({b[0], b[1], b[2]}, lum(o[0], o[1], o[2]));
        r = {c[0], c[1], c[2], b[3]};
        break;
    }
    case VLGR_Color: {
        const auto c = set_lum({o[0], o[1], o[2]}, lum(b[0], b[1], b[2]));
        r = {c[0], c[1], c[2], b[3]};
        break;
    }
    // Unlike Normal, Mix neither clamps nor forces alpha to 1.
    case VLGR_Mix: r = o; break;
    case VLGR_Overlay:
        for (int c = 0; c < 3; ++c) {
            const float ab = b[3];
            // b counts as premultiplied by its alpha ab, so the switch point is half of ab rather
            // than 0.5. With ab = 1 the last term drops out: o = 0.5 gives 0.25 over b = 0.25 and
            // 0.75 over b = 0.75.
            r[c] = 2.0f * b[c] < ab ? 2.0f * o[c] * b[c] + o[c] * (1.0f - ab)
                                    : ab - 2.0f * (ab - b[c]) * (1.0f - o[c]) + o[c] * (1.0f - ab);
        }
        r[3] = 1.0f;
        break;
    case VLGR_Min:
        // Min and Max take in the alpha element as well, where the other loops stop at the three
        // colours.
        for (int c = 0; c < 4; ++c) {
            r[c] = std::min(o[c], b[c]);
        }
        break;
    case VLGR_Max:
        for (int c = 0; c < 4; ++c) {
            r[c] = std::max(o[c], b[c]);
        }
        break;
    case VLGR_Add:
    case VLGR_Subtract:
        for (int c = 0; c < 3; ++c) {
            // Clamped before the weight is applied: with b = 0.2 and o = 0.5, Add gives 0.7 and
            // Subtract gives 0.
            r[c] = clamp01(b[c] + (mode == VLGR_Add ? o[c] : -o[c]));
        }
        r[3] = 1.0f;
        break;
    }
    Rgba out;
    for (int c = 0; c < 3; ++c) {
        out[c] = b[c] + (r[c] - b[c]) * clamp01(weight[c]);
    }
    // Alpha is taken straight from the mode and isn't mixed by the weight, so it can differ from
    // the backdrop's even at opacity 0.
    out[3] = r[3];
    return out;
}

// Width and height differ, so swapped axes would show.
constexpr int w = 8;
constexpr int h = 4;

std::vector<float> run(const std::vector<float>& base, const std::vector<float>& overlay,
    const std::vector<float>* mask, float opacity, int mode)
{
    auto source = test::make_image(test::gpu_queue(), w, h, base);
    auto layer = test::make_image(test::gpu_queue(), w, h, overlay);
    // Filled with -1 so that a texel the kernel doesn't write stands out from the expected
    // colours.
    auto destination = test::make_image(test::gpu_queue(), w, h, std::vector<float>(w * h * 4, -1.0f));
    // The layer has the frame's size here, and the callers expect its texels unfiltered although a
    // filter is passed.
    BlendKernel(test::gpu_queue(), source, destination, layer,
        mask ? test::make_image(test::gpu_queue(), w, h, *mask) : nullptr, opacity, mode, VLGR_Bicubic)
        .process();
    return test::read_image(*destination);
}

TEST(BlendKernel, EveryModeComposesAsItsFormulaAndMixesOnceByOpacity)
{
    const auto base = test::random_pixels(w * h, 91);
    auto overlay = test::random_pixels(w * h, 92);
    // Half the overlay opaque, half see-through.
    for (std::size_t i = 3; i < overlay.size(); i += 8) {
        // Starting at 3 and stepping by 8 floats reaches the alpha of pixels 0, 2, 4 and so on,
        // which are the even columns in a row of 8.
        overlay[i] = 1.0f;
    }
    const auto mask = test::random_pixels(w * h, 93);
    // Relies on the mode constants being consecutive. A mode added inside this range needs a case
    // in reference, or the expected result stays zero.
    for (int mode = VLGR_Normal; mode <= VLGR_Subtract; ++mode) {
        for (float opacity : {0.3f, 1.0f}) {
            // The cast gives both list entries the same pointer type, which the braced list needs.
            for (const std::vector<float>* m : {static_cast<const std::vector<float>*>(nullptr), &mask}) {
                const test::Image result(w, h, run(base, overlay, m, opacity, mode));
                const test::Image b(w, h, base), o(w, h, overlay);
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        Rgba weight{opacity, opacity, opacity, opacity};
                        if (m) {
                            const auto mask_texel = test::Image(w, h, *m).at(x, y);
                            for (int c = 0; c < 4; ++c) {
                                // The mask acts on each colour channel separately: a mask value of
                                // 0.5 at opacity 0.3 weighs 0.15. Applying the opacity twice would
                                // give 0.045 and fail.
                                weight[c] = mask_texel[c] * opacity;
                            }
                        }
                        const Rgba expected = reference(b.at(x, y), o.at(x, y), mode, weight);
                        for (int c = 0; c < 4; ++c) {
                            ASSERT_NEAR(result.at(x, y)[c], expected[c], 1e-5f)
                                << "mode " << mode << " opacity " << opacity << (m ? " masked" : "") << " at "
                                << x << "," << y << " channel " << c;
                        }
                    }
                }
            }
        }
    }
}

TEST(BlendKernel, OpacityZeroKeepsTheBaseAndOpaqueNormalIsAMix)
{
    const auto base = test::random_pixels(w * h, 94);
    auto overlay = test::random_pixels(w * h, 95);
    for (int mode = VLGR_Normal; mode <= VLGR_Subtract; ++mode) {
        const auto result = run(base, overlay, nullptr, 0.0f, mode);
        for (std::size_t i = 0; i < result.size(); ++i) {
            // Alpha is left out because modes such as Normal set it to 1 whatever the opacity. The
            // colours must match exactly, since adding a difference times 0 changes nothing.
            if (i % 4 != 3) {
                ASSERT_EQ(result[i], base[i]) << "mode " << mode << " element " << i;
            }
        }
    }
    std::vector<float> opaque_base = base;
    for (std::size_t i = 3; i < overlay.size(); i += 4) {
        // With both alphas at 1, Normal shrinks to a plain mix of base and overlay, and alpha
        // stays 1, so the loop below can check all elements with one formula.
        overlay[i] = 1.0f;
        opaque_base[i] = 1.0f;
    }
    const auto mixed = run(opaque_base, overlay, nullptr, 0.4f, VLGR_Normal);
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        ASSERT_NEAR(mixed[i], opaque_base[i] + (overlay[i] - opaque_base[i]) * 0.4f, 1e-6f) << "element " << i;
    }
}

TEST(BlendKernel, WithoutAnOverlayTheFramePassesThrough)
{
    const auto base = test::random_pixels(w * h, 96);
    auto source = test::make_image(test::gpu_queue(), w, h, base);
    auto destination = test::make_image(test::gpu_queue(), w, h, std::vector<float>(w * h * 4, -1.0f));
    BlendKernel blend(test::gpu_queue(), source, destination, nullptr, nullptr, 0.5f, VLGR_Normal, VLGR_Bicubic);
    blend.process();
    // Without an overlay the copy has to be exact, alpha included, even though the opacity is 0.5.
    EXPECT_EQ(test::read_image(*destination), base);
    // The same image as source and destination must come through unchanged too.
    blend.process(source, source);
    EXPECT_EQ(test::read_image(*source), base);

    // An overlay set later takes part in the next run.
    blend.set_overlay(test::make_image(test::gpu_queue(), w, h, std::vector<float>(w * h * 4, 1.0f)));
    // At full opacity an all-ones overlay hides the base, so the result shows that both new
    // settings reached the kernel.
    blend.set_opacity(1.0f);
    blend.process(source, destination);
    EXPECT_EQ(test::read_image(*destination), std::vector<float>(w * h * 4, 1.0f));
}

TEST(BlendKernel, AnOverlayOfAnotherSizeIsReadThroughTheFilter)
{
    const test::Image small(3, 2, test::random_pixels(3 * 2, 97));
    std::vector<float> opaque = small.rgba;
    for (std::size_t i = 3; i < opaque.size(); i += 4) {
        // Opaque alpha makes reference use the filtered overlay colour directly, so a mismatch
        // points to the filter rather than to the blend.
        opaque[i] = 1.0f;
    }
    const test::Image overlay(3, 2, opaque);
    const auto base = test::random_pixels(w * h, 98);
    auto source = test::make_image(test::gpu_queue(), w, h, base);
    auto destination = test::make_image(test::gpu_queue(), w, h, base);
    for (int filter : {VLGR_Bilinear, VLGR_Bicubic}) {
        BlendKernel(test::gpu_queue(), source, destination, test::make_image(test::gpu_queue(), 3, 2, opaque),
            nullptr, 1.0f, VLGR_Mix, filter)
            .process();
        // The CPU resampler stretches the 3 x 2 picture to the frame with the filter the kernel
        // was given. Mix at weight 1 then returns that picture.
        const auto resized = test::resample(overlay, w, h, filter);
        const test::Image result(w, h, test::read_image(*destination));
        const test::Image b(w, h, base);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const Rgba expected = reference(b.at(x, y), resized.at(x, y), VLGR_Mix, {1.0f, 1.0f, 1.0f, 1.0f});
                for (int c = 0; c < 4; ++c) {
                    ASSERT_NEAR(result.at(x, y)[c], expected[c], 1e-5f) << "filter " << filter << " " << x << "," << y;
                }
            }
        }
    }
}

std::vector<float> overlay_image(const std::vector<float>& base, const test::Image& picture, float opacity,
    bool h_flipped, bool v_flipped, math::float2 offset)
{
    auto source = test::make_image(test::gpu_queue(), w, h, base);
    auto layer = test::make_image(test::gpu_queue(), picture.width, picture.height, picture.rgba);
    auto destination = test::make_image(test::gpu_queue(), w, h, std::vector<float>(w * h * 4, -1.0f));
    Function overlay(test::gpu_queue(), "kernel_overlay_image");
    overlay.execute([&](CommandEncoder& encoder) {
        // The indices are the kernel's argument slots and must stay in step with its signature.
        encoder.set(source, 0);
        encoder.set(destination, 1);
        encoder.set(layer, 2);
        encoder.set(opacity, 3);
        encoder.set(static_cast<std::uint32_t>(h_flipped), 4);
        encoder.set(static_cast<std::uint32_t>(v_flipped), 5);
        encoder.set(offset, 6);
        // The size handed back is the destination's, not the picture's, so texels outside the
        // picture are covered as well.
        return size_of(destination);
    });
    return test::read_image(*destination);
}

TEST(OverlayImage, PlacesTheMirroredPictureAtTheWholeTexelOffset)
{
    auto base = test::random_pixels(w * h, 99);
    for (std::size_t i = 3; i < base.size(); i += 4) {
        base[i] = 1.0f;
    }
    const test::Image picture(3, 2, test::random_pixels(3 * 2, 100));
    const test::Image b(w, h, base);
    for (const auto& [h_flipped, v_flipped] :
        {std::pair{false, false}, std::pair{true, false}, std::pair{true, true}}) {
        const test::Image result(w, h, overlay_image(base, picture, 1.0f, h_flipped, v_flipped, {2.7f, 1.2f}));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The offset (2.7, 1.2) counts as (2, 1): the fraction is dropped, where rounding
                // would give 3 across. The picture then covers columns 2 to 4 and rows 1 to 2.
                const int px = x - 2;
                const int py = y - 1;
                const bool inside = px >= 0 && py >= 0 && px < 3 && py < 2;
                // Mirroring happens inside the picture and doesn't move it: at x = 4, px is 2 and
                // reads column 0 when flipped. Outside, the zero colour has alpha 0, which leaves
                // the base as the expected value.
                const Rgba color = inside ? picture.at(h_flipped ? 2 - px : px, v_flipped ? 1 - py : py) : Rgba{};
                for (int c = 0; c < 3; ++c) {
                    const float expected = b.at(x, y)[c] + (color[c] - b.at(x, y)[c]) * color[3];
                    ASSERT_NEAR(result.at(x, y)[c], expected, 1e-5f)
                        << "flips " << h_flipped << v_flipped << " at " << x << "," << y;
                }
            }
        }
    }
    const auto unchanged = overlay_image(base, picture, 0.0f, false, false, {2.0f, 1.0f});
    for (std::size_t i = 0; i < unchanged.size(); ++i) {
        // Alpha isn't compared, here or in the loop above.
        if (i % 4 != 3) {
            ASSERT_EQ(unchanged[i], base[i]) << "element " << i;
        }
    }
}

} // namespace
} // namespace velgrane
