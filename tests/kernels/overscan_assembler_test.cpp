// The gate assembly on synthetic pieces against a host version of its composition, the
// exposure rule, the record the assembler fills from a format and options, and the record's
// layout as the device sees it.

#include "assets/gate_repo.h"
#include "gpu/memory_holder.h"
#include "gpu/texture_holder.h"
#include "kernels/overscan.h"
#include "kernels/overscan_assembler.h"
#include "tests/kernels/support/film_kernel_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace velgrane {
namespace {

using test::Image;
using test::Rgba;

// Checks the film gate kernels by running them on a small 64 x 36 gate and comparing the read-back
// texels with values worked out on the CPU. Random pieces go through upload() into the assembly
// kernel and straight into host_assembly(), and the two gate and mask pairs are compared within a
// small tolerance. The frame tests have no host model: they compare one combined launch with the
// two-step path, bit for bit. Further tests pin the parameter record, first by the values filled
// from a format and options, then by its byte layout on the device.
constexpr std::uint64_t gate_w = 64;
constexpr std::uint64_t gate_h = 36;

// Left and right are as high as the gate and 16 wide; top and bottom are 32 wide, which fills the
// 64 - 16 - 16 columns between them. A strip's width must agree with the r_offset.x in the
// parameters, or the right strip lands in the wrong columns.
struct Pieces {
    Image left, right, top, bottom, strip_left, strip_right;
};

// Random pieces whose sides facing the picture end in transparency, as the built-in ones do;
// the strips are transparent but for a hole of alpha 1 with a fringe.
Image strip(std::uint64_t width, std::uint64_t height, std::uint32_t seed)
{
    Image image = test::random_image(seed, width, height);
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t x = 0; x < width; ++x) {
            Rgba c = image.at(x, y);
            // The hole is 5 x 11 texels and the half-transparent fringe is one texel wider on each
            // side, so the partial alpha also reaches the mask. The random colour stays even where
            // alpha is 0.
            const bool hole = x >= 3 && x <= 7 && y >= 10 && y <= 20;
            const bool fringe = x >= 2 && x <= 8 && y >= 9 && y <= 21;
            c[3] = hole ? 1.0f : (fringe ? 0.5f : 0.0f);
            image.set(x, y, c);
        }
    }
    return image;
}

Image transparent_edge(Image image, bool last_row, bool last_column)
{
    for (std::uint64_t y = 0; y < image.height; ++y) {
        for (std::uint64_t x = 0; x < image.width; ++x) {
            if ((last_row && y == image.height - 1) || (last_column && x == image.width - 1)) {
                // The colour is left non-zero under the zero alpha, so a blend that ignored the
                // alpha would tint what lies below.
                image.set(x, y, {0.3f, 0.6f, 0.9f, 0.0f});
            }
        }
    }
    return image;
}

// A strip whose edge column, repeated past its width, is seen through: its alpha and colour
// change from row to row, so a strip read past its width at another column or row shows.
Image seen_edge(Image image, std::uint32_t seed)
{
    const Image colours = test::random_image(seed, 1, image.height);
    for (std::uint64_t y = 0; y < image.height; ++y) {
        Rgba c = colours.at(0, y);
        // Alpha runs 0.2, 0.5, 0.8 and starts again, so a read one row off changes it by at least
        // 0.3, far above the tolerance of the comparison.
        c[3] = 0.2f + 0.3f * static_cast<float>(y % 3);
        image.set(image.width - 1, y, c);
    }
    return image;
}

// Each image has its own seed, so two pieces swapped by mistake do not match. The sizes follow
// gate_w and gate_h: 16 + 32 + 16 columns, with 9 rows for the top and the bottom.
Pieces synthetic_pieces()
{
    Pieces p;
    p.left = test::random_image(11, 16, gate_h);
    p.right = test::random_image(12, 16, gate_h);
    // The top is laid down to the foot of the gate with its last row repeated, so that row has to
    // be transparent or it would fill the window. The bottom is cut off above its own first row
    // and needs no such edge.
    p.top = transparent_edge(test::random_image(13, 32, 9), true, false);
    p.bottom = test::random_image(14, 32, 9);
    p.strip_left = transparent_edge(strip(12, gate_h, 15), false, true);
    p.strip_right = transparent_edge(strip(12, gate_h, 16), false, true);
    return p;
}

// Source-over with straight, not premultiplied, colours: the weighted sum is divided by the
// resulting alpha. Half-opaque white over opaque black gives alpha 0.5 + 1 x 0.5 = 1 and colour
// 0.5.
Rgba over(const Rgba& base, const Rgba& top)
{
    const float a = top[3] + base[3] * (1.0f - top[3]);
    // With both alphas 0 the sum is 0 as well, so dividing by 1 gives transparent black whatever
    // colours the inputs carried. The window test relies on these exact zeros.
    const float d = a > 0.0f ? a : 1.0f;
    Rgba r;
    for (int i = 0; i < 3; ++i) {
        r[i] = std::clamp((top[i] * top[3] + base[i] * base[3] * (1.0f - top[3])) / d, 0.0f, 1.0f);
    }
    r[3] = std::clamp(a, 0.0f, 1.0f);
    return r;
}

// Integer reads clamped to the piece's edge.
Rgba clamped(const Image& image, long x, long y)
{
    const long cx = std::clamp(x, 0L, static_cast<long>(image.width) - 1);
    const long cy = std::clamp(y, 0L, static_cast<long>(image.height) - 1);
    return image.at(static_cast<std::uint64_t>(cx), static_cast<std::uint64_t>(cy));
}

// Holds the device's output as well as the host's, so that the two can be compared member by
// member.
struct HostResult {
    Image gate;
    Image mask;
};

// The composition written from its description: four pieces, two strips, the exposure rule
// and the mask of the strips' alpha.
HostResult host_assembly(const Pieces& p, const overscan_params_t& params)
{
    // Signed, because the coordinates relative to a piece go below zero; in unsigned arithmetic
    // they would wrap to huge values and the tests against 0 would mean nothing.
    const long w = gate_w, h = gate_h;
    HostResult out{test::uniform_image({0, 0, 0, 0}, gate_w, gate_h), test::uniform_image({0, 0, 0, 0}, gate_w, gate_h)};
    const long wl = static_cast<long>(p.left.width), wr = static_cast<long>(p.right.width);
    const long hr = static_cast<long>(p.right.height), hb = static_cast<long>(p.bottom.height);
    const long wpr = static_cast<long>(p.strip_right.width);
    const auto inside = [](long qx, long qy, long width, long height) {
        return qx >= 0 && qy >= 0 && qx < width && qy < height;
    };
    // Takes the colour by value, so fading a strip for the gate leaves its own alpha intact for
    // the mask.
    const auto faded = [&](Rgba c, float weight) {
        c[3] *= weight;
        return c;
    };
    for (long y = 0; y < h; ++y) {
        for (long x = 0; x < w; ++x) {
            // Pieces are laid in a fixed order, each over the result so far: left, right, top,
            // bottom, left strip, right strip. Where the layers overlap, another order gives other
            // colours.
            Rgba c{0, 0, 0, 0};
            if (x < wl) {
                c = over(c, faded(clamped(p.left, x, y), params.opacity));
            }
            // Anchors the piece to the lower right corner: with w 64 and wr 16, column 48 reads
            // the piece's column 0 and column 47 gives -1, which is outside.
            if (inside(x - w + wr, y - h + hr, w, h)) {
                c = over(c, faded(clamped(p.right, x - w + wr, y - h + hr), params.opacity));
            }
            // The height limit is the gate's, not the piece's, so rows 9 to 35 pass the test and
            // clamped() gives them row 8 of the top piece.
            if (inside(x - wl, y, w - wr - wl, h)) {
                c = over(c, faded(clamped(p.top, x - wl, y), params.opacity));
            }
            if (inside(x - wl, y - h + hb, w - wr - wl, h)) {
                c = over(c, faded(clamped(p.bottom, x - wl, y - h + hb), params.opacity));
            }
            float lm = 0.0f, rm = 0.0f;
            // The offset is rounded down to whole rows: 0.3 x 36 = 10.8 becomes 10, so the strip
            // starts at row 10 and rows 0 to 9 get none of it.
            const long ly = y - static_cast<long>(std::floor(params.perforation.l_offset.y * static_cast<float>(h)));
            // The width limit is again the gate's, so past its own width the strip goes on with
            // its last column across the picture. At opacity 0 the strip is skipped altogether and
            // its alpha does not reach the mask either.
            if (inside(x, ly, w, h) && params.perforation.left_opacity > 0.0f) {
                const Rgba s = clamped(p.strip_left, x, ly);
                // The mask takes the strip's alpha before fading, so a strip drawn at 0.6 still
                // cuts a full hole into the mask.
                lm = s[3];
                c = over(c, faded(s, params.opacity * params.perforation.left_opacity));
            }
            // The right strip is mirrored. With a width of 12 and r_offset.x x 64 = 52, rx is 12 -
            // (x - 52) = 64 - x: column 63 reads strip column 1, column 52 is clamped from 12 to
            // 11, and column 0 gives 64, which is outside.
            const long rx = wpr - (x - static_cast<long>(params.perforation.r_offset.x * static_cast<float>(w)));
            // The cast cuts towards zero where the left strip uses floor: -0.1 x 36 = -3.6 becomes
            // -3, so row 0 reads strip row 3 and the last three rows of the gate get no right
            // strip.
            const long ry = y - static_cast<long>(params.perforation.r_offset.y * static_cast<float>(h));
            if (inside(rx, ry, w, h) && params.perforation.right_opacity > 0.0f) {
                const Rgba s = clamped(p.strip_right, rx, ry);
                rm = s[3];
                c = over(c, faded(s, params.opacity * params.perforation.right_opacity));
            }
            const float luma = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
            const float e = params.perforation.exposure;
            // The luma is that of the composed colour, after the strips and before the exposure. A
            // negative exposure leaves colours of luma 0.5 and above as they are; zero or a
            // positive one applies everywhere, and the result is clamped to 1.
            if (luma < 0.5f || e >= 0.0f) {
                for (int i = 0; i < 3; ++i) {
                    c[i] = std::clamp(c[i] * std::exp2(e), 0.0f, 1.0f);
                }
            }
            // Where both strips are seen their alphas add up: 0.2 and 0.5 leave 0.3, while 0.5 and
            // 0.8 exceed 1 and are clamped to 0. The mask's own alpha stays 1.
            const float m = std::clamp(1.0f - (lm + rm), 0.0f, 1.0f);
            out.gate.set(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y), c);
            out.mask.set(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y), {m, m, m, 1.0f});
        }
    }
    return out;
}

std::shared_ptr<TextureHolder> upload(const Image& image)
{
    return test::make_image(test::gpu_queue(), image.width, image.height, image.rgba);
}

Image download(const std::shared_ptr<TextureHolder>& texture)
{
    return Image{texture->get_width(), texture->get_height(), test::read_image(*texture)};
}

// Runs the assembly kernel on uploaded copies of the pieces and reads back the gate and the mask.
// No mask texture is passed in; the kernel supplies it through get_damage_mask().
HostResult run_assembly(const Pieces& p, const overscan_params_t& params)
{
    // The same texture is source and destination, and it starts at 0.5 in each channel. The host
    // version starts from zeros, so old content that is blended in or left standing shows as a
    // difference.
    auto out = test::make_image(test::gpu_queue(), gate_w, gate_h,
        std::vector<float>(gate_w * gate_h * 4, 0.5f));
    OverscanAssembleKernel kernel(test::gpu_queue(), out, out, upload(p.left), upload(p.right), upload(p.top),
        upload(p.bottom), upload(p.strip_left), upload(p.strip_right), params, true, {});
    kernel.process();
    EXPECT_TRUE(kernel.get_damage_mask());
    return {download(out), download(kernel.get_damage_mask())};
}

overscan_params_t params_with(float exposure, float left_opacity, float right_opacity)
{
    overscan_params_t params = OverscanAssembleKernel::default_params();
    // Puts the right strip's band at column 64 - 12 = 52 for strips 12 wide. Callers with strips
    // of another width must set r_offset.x again.
    params.perforation.r_offset.x = 1.0f - 12.0f / static_cast<float>(gate_w);
    params.perforation.exposure = exposure;
    params.perforation.left_opacity = left_opacity;
    params.perforation.right_opacity = right_opacity;
    return params;
}

// Covers strips at rest and shifted, one side switched off, strip edges that are seen through, and
// strips 24 wide. The host version takes the same parameters, so each case needs no expected
// values of its own.
TEST(OverscanAssembly, ComposesPiecesAndStripsAsTheHostReference)
{
    // Ends the test at once when there is no device queue, before a null queue reaches a texture
    // or kernel.
    ASSERT_NE(test::gpu_queue(), nullptr);
    const Pieces pieces = synthetic_pieces();
    Pieces edged = pieces;
    edged.strip_left = seen_edge(pieces.strip_left, 17);
    edged.strip_right = seen_edge(pieces.strip_right, 18);
    struct Case {
        overscan_params_t params;
        const Pieces* pieces;
        const char* name;
    };
    // The opacities multiply: with the overall 0.8 the left strip is laid at 0.48 and the right at
    // 0.56. The vertical offsets move the left strip 10 rows down and the right one 3 rows up.
    overscan_params_t shifted = params_with(0.5f, 0.6f, 0.7f);
    shifted.perforation.l_offset.y = 0.3f;
    shifted.perforation.r_offset.y = -0.1f;
    shifted.opacity = 0.8f;
    // Strips wider than a run of sixteen texels, so that whole runs lie on them.
    Pieces wide = pieces;
    wide.strip_left = transparent_edge(strip(24, gate_h, 19), false, true);
    wide.strip_right = seen_edge(strip(24, gate_h, 20), 21);
    overscan_params_t wide_shifted = shifted;
    // For strips 24 wide the band starts at column 40, so that 24 - (x - 40) is again 64 - x and
    // the mirrored strip still ends at the gate's right edge.
    wide_shifted.perforation.r_offset.x = 1.0f - 24.0f / static_cast<float>(gate_w);
    for (const Case& c : {Case{params_with(0.0f, 1.0f, 1.0f), &pieces, "both strips"},
             Case{params_with(-1.0f, 1.0f, 0.0f), &pieces, "left strip, darker"},
             Case{shifted, &pieces, "shifted strips"}, Case{shifted, &edged, "strips seen past their width"},
             // Where the one strip's edge is all that is laid, the exposure still applies.
             Case{params_with(0.5f, 1.0f, 0.0f), &edged, "the left strip alone seen past its width"},
             Case{params_with(0.5f, 0.0f, 1.0f), &edged, "the right strip alone seen past its width"},
             Case{wide_shifted, &wide, "strips wider than a run"}}) {
        SCOPED_TRACE(c.name);
        const HostResult expected = host_assembly(*c.pieces, c.params);
        const HostResult actual = run_assembly(*c.pieces, c.params);
        EXPECT_TRUE(test::images_near(actual.gate, expected.gate, 1e-5f));
        EXPECT_TRUE(test::images_near(actual.mask, expected.mask, 1e-5f));
    }
}

TEST(OverscanAssembly, NegativeExposureDarkensOnlyTheDarkPartsAndPositiveBrightensAll)
{
    ASSERT_NE(test::gpu_queue(), nullptr);
    struct Case {
        float exposure;
        float grey;
        float expected;
    };
    // Traced by the rule: 0.2 at -1 is halved to 0.1; 0.8 at -1 has luma 0.8 and stays; at +1, 0.2
    // doubles to 0.4 and 0.8 to 1.6, which is clamped to 1.
    const Case cases[] = {
        {-1.0f, 0.2f, 0.1f}, {-1.0f, 0.8f, 0.8f}, {1.0f, 0.2f, 0.4f}, {1.0f, 0.8f, 1.0f}, {0.0f, 0.3f, 0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "exposure " << c.exposure << ", grey " << c.grey);
        Pieces p = synthetic_pieces();
        p.left = test::uniform_image({c.grey, c.grey, c.grey, 1.0f}, 16, gate_h);
        const HostResult actual = run_assembly(p, params_with(c.exposure, 0.0f, 0.0f));
        // Column 5 lies under the left piece alone: the right one starts at column 48, top and
        // bottom at 16, and both strips are off. The grey therefore reaches the exposure step
        // unblended.
        const Rgba pixel = actual.gate.at(5, 30);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(pixel[static_cast<std::size_t>(i)], c.expected, 1e-6f);
        }
        EXPECT_EQ(pixel[3], 1.0f);
    }
}

// The window is columns 16 to 47 and rows 9 to 26. Strips and top piece do extend over it, but
// through their transparent last column or row, so the result has to be exactly zero even at
// exposure 1.
TEST(OverscanAssembly, TheWindowStaysClearInTheGateAndWhiteInTheMask)
{
    ASSERT_NE(test::gpu_queue(), nullptr);
    const HostResult actual = run_assembly(synthetic_pieces(), params_with(1.0f, 1.0f, 1.0f));
    for (std::uint64_t y = 9; y < gate_h - 9; ++y) {
        for (std::uint64_t x = 16; x < gate_w - 16; ++x) {
            EXPECT_EQ(actual.gate.at(x, y), (Rgba{0, 0, 0, 0})) << x << "," << y;
            EXPECT_EQ(actual.mask.at(x, y), (Rgba{1, 1, 1, 1})) << x << "," << y;
        }
    }
}

TEST(OverscanAssembly, PerforationModeTwoDrawsNoStripAndAWhiteMask)
{
    ASSERT_NE(test::gpu_queue(), nullptr);
    states::Overscan options;
    options.perforation_mode = 2;
    const auto format = gate_repo::instance().get(gate_repo::default_key());
    ASSERT_TRUE(format);
    // The last two arguments are the strip's width and the gate's width, from which r_offset.x is
    // made; 12 matches the synthetic strips.
    const overscan_params_t params = OverscanAssembler::params_for(*format, options, 12, gate_w);
    EXPECT_EQ(params.perforation.left_opacity, 0.0f);
    EXPECT_EQ(params.perforation.right_opacity, 0.0f);
    const HostResult actual = run_assembly(synthetic_pieces(), params);
    EXPECT_TRUE(test::images_near(actual.mask, test::uniform_image({1, 1, 1, 1}, gate_w, gate_h), 0.0f));
}

TEST(OverscanAssembly, TheRecordTakesSidesFromTheFormatExchangedByFlipAndTheFormatsExposure)
{
    struct Case {
        const char* format;
        bool flip;
        float left, right;
    };
    // The formats cover a strip on the left, on the right and on both sides. Flipping exchanges
    // the sides, so the one with both strips must come out unchanged.
    const Case cases[] = {
        {"film_gates_super_8mm_133", false, 1.0f, 0.0f},
        {"film_gates_super_8mm_133", true, 0.0f, 1.0f},
        {"film_gates_ultra_16mm_185", true, 1.0f, 0.0f},
        {"film_gates_academy_super_35mm_137", true, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << (c.flip ? " flipped" : ""));
        const auto format = gate_repo::instance().get(hash_id(c.format));
        ASSERT_TRUE(format);
        states::Overscan options;
        options.flip = c.flip;
        options.exposure = -0.5f;
        const overscan_params_t params = OverscanAssembler::params_for(*format, options, 370, 1920);
        EXPECT_EQ(params.perforation.left_opacity, c.left);
        EXPECT_EQ(params.perforation.right_opacity, c.right);
        EXPECT_FLOAT_EQ(params.perforation.r_offset.x, 1.0f - 370.0f / 1920.0f);
        // The user's exposure and the format's own offset are added, so a format with a non-zero
        // offset shifts the value even when the user sets 0.
        EXPECT_FLOAT_EQ(params.perforation.exposure, -0.5f + format->exposure_offset);
        EXPECT_EQ(params.opacity, 1.0f);
        EXPECT_EQ(params.perforation.l_offset.y, 0.0f);
    }
}

TEST(OverscanAssembly, FlipDrawsASingleStripOnTheOtherSide)
{
    ASSERT_NE(test::gpu_queue(), nullptr);
    const auto format = gate_repo::instance().get(hash_id("film_gates_super_8mm_133"));
    ASSERT_TRUE(format);
    const Pieces pieces = synthetic_pieces();
    // Hole pixels of the left strip lie at x 3..7, of the mirrored right strip at W - 7..W - 3.
    const auto holes = [](const Image& mask, std::uint64_t x0, std::uint64_t x1) {
        float darkest = 1.0f;
        for (std::uint64_t x = x0; x <= x1; ++x) {
            // Row 15 lies inside the hole's rows 10 to 20. A result of 1 means that the whole
            // range is white, a 0 that at least one texel in it is fully cut out.
            darkest = std::min(darkest, mask.at(x, 15)[0]);
        }
        return darkest;
    };
    for (const bool flip : {false, true}) {
        SCOPED_TRACE(flip);
        states::Overscan options;
        options.flip = flip;
        const HostResult actual = run_assembly(pieces, OverscanAssembler::params_for(*format, options, 12, gate_w));
        EXPECT_EQ(holes(actual.mask, 3, 7), flip ? 1.0f : 0.0f);
        EXPECT_EQ(holes(actual.mask, gate_w - 7, gate_w - 3), flip ? 0.0f : 1.0f);
    }
}

// A picture with channels far outside [0, 1] (to a thousand either way) and alpha below 1,
// which the composite clamps and makes opaque.
Image beyond_unit_range(std::uint32_t seed, std::uint64_t width, std::uint64_t height)
{
    Image image = test::random_image(seed, width, height);
    const float far[] = {-1000.0f, -3.25f, -0.0625f, 1.5f, 2.75f, 300.0f, 1000.0f};
    for (std::size_t i = 0; i < image.rgba.size(); ++i) {
        // Alpha is left alone, and of the other values those at a multiple of 3 are replaced. As a
        // texel has 4 values, the replaced channel changes from texel to texel: red at index 0,
        // blue at 6, green at 9.
        if (i % 4 != 3 && i % 3 == 0) {
            image.rgba[i] = far[(i / 3) % std::size(far)] * (0.5f + image.rgba[i]);
        }
    }
    return image;
}

// The pass assembles a layer within the frame where the gate overlay reads it, in the overlay's
// launch: texel for texel what the assembly followed by the gate-and-mask overlay gives, with
// the picture repeating above and below (beyond one layer height the layer's rows mirror),
// opaque black beside the layer, offsets of half a texel, runs that start one texel before the
// layer or end one past it, and whatever the mask's texture held left unread. The runs seen
// through the window (nothing of the gate laid on them) clamp the picture as the composite
// does, for pictures in and far outside [0, 1], in float and half-float textures; runs lie
// wholly on a strip, half over one, or on no strip at all (perforation mode 2).
TEST(OverscanFrame, AssemblesTheGateWhereTheOverlayReadsIt)
{
    ASSERT_NE(test::gpu_queue(), nullptr);
    const Pieces pieces = synthetic_pieces();
    Pieces wide = pieces;
    wide.strip_left = transparent_edge(strip(24, gate_h, 19), false, true);
    wide.strip_right = seen_edge(strip(24, gate_h, 20), 21);
    overscan_params_t shifted = params_with(0.5f, 0.6f, 0.7f);
    shifted.perforation.l_offset.y = 0.3f;
    shifted.perforation.r_offset.y = -0.1f;
    shifted.opacity = 0.8f;
    overscan_params_t wide_shifted = shifted;
    wide_shifted.perforation.r_offset.x = 1.0f - 24.0f / static_cast<float>(gate_w);
    struct Case {
        std::uint64_t width, height;
        overscan_params_t params;
        const Pieces* pieces;
    };
    // The layer sits in the middle of the frame: a width of 75 leaves 11 columns, so it starts at
    // 5.5, and a width of 66 starts it at column 1, one texel into the first run. A height of 117
    // leaves 40.5 rows on each side, more than the layer's 36, which brings in the mirrored rows.
    for (const Case& c : {Case{gate_w, gate_h, params_with(0.0f, 1.0f, 1.0f), &pieces},
             Case{gate_w, 2 * gate_h + 5, params_with(-1.0f, 1.0f, 0.0f), &pieces},
             Case{gate_w + 11, gate_h + 5, shifted, &pieces},
             Case{gate_w + 2, gate_h, params_with(1.0f, 0.0f, 1.0f), &pieces},
             // Offset 15: the run of frame columns 64..79 ends one texel past the layer.
             Case{gate_w + 30, gate_h + 3, shifted, &pieces},
             Case{gate_w, 3 * gate_h + 9, params_with(0.0f, 1.0f, 1.0f), &pieces},
             Case{gate_w, gate_h + 4, wide_shifted, &wide}, Case{gate_w, gate_h, params_with(-0.5f, 0.0f, 0.0f), &wide}}) {
        GateParts parts;
        parts.left = upload(c.pieces->left);
        parts.right = upload(c.pieces->right);
        parts.top = upload(c.pieces->top);
        parts.bottom = upload(c.pieces->bottom);
        parts.left_strip = upload(c.pieces->strip_left);
        parts.right_strip = upload(c.pieces->strip_right);
        // The description is taken over from the left piece and then given the gate's size;
        // without that the layer would be 16 columns wide.
        parts.desc = parts.left->get_desc();
        parts.desc.width = gate_w;
        parts.desc.height = gate_h;
        parts.params = c.params;
        for (const bool far : {false, true}) {
            for (const auto format : {TextureDesc::rgba32float, TextureDesc::rgba16float}) {
                SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (far ? ", far from [0, 1]" : "")
                                                << (format == TextureDesc::rgba16float ? ", half" : ""));
                const Image image = far ? beyond_unit_range(43, c.width, c.height) : test::random_image(41, c.width, c.height);
                // The picture and the outputs of both paths share one format, so half-float
                // rounding falls on both alike and they can be compared with no tolerance.
                const auto make = [&](const std::vector<float>& rgba) {
                    return test::make_image(test::gpu_queue(), c.width, c.height, rgba, format);
                };
                const auto picture = make(image.rgba);
                const std::vector<float> zeros(c.width * c.height * 4, 0.0f);
                // A texel of the mask output that the combined launch fails to write stays NaN
                // instead of passing for a plausible zero.
                const std::vector<float> nan(c.width * c.height * 4, std::numeric_limits<float>::quiet_NaN());

                // The reference path takes two steps: the layer is assembled into textures of its
                // own, then the overlay kernel reads its gate and mask.
                const auto layer = OverscanAssembler::assemble(parts);
                const auto framed = make(zeros);
                const auto laid = make(zeros);
                OverscanGateAndMaskKernel(test::gpu_queue(), picture, framed, layer->gate, layer->mask, laid, true, {})
                    .process();

                const auto together = make(zeros);
                const auto published = make(nan);
                OverscanFrameKernel(
                    test::gpu_queue(), picture, together, std::make_shared<GateParts>(parts), published, true, {})
                    .process();
                EXPECT_TRUE(test::images_near(download(together), download(framed), 0.0f));
                EXPECT_TRUE(test::images_near(download(published), download(laid), 0.0f));
            }
        }
    }
}

// The mask goes onto a cleared base: what the picture holds, even NaN, cannot reach it.
TEST(OverscanFrame, TheMaskIgnoresThePicture)
{
    ASSERT_NE(test::gpu_queue(), nullptr);
    const Pieces pieces = synthetic_pieces();
    auto parts = std::make_shared<GateParts>();
    parts->left = upload(pieces.left);
    parts->right = upload(pieces.right);
    parts->top = upload(pieces.top);
    parts->bottom = upload(pieces.bottom);
    parts->left_strip = upload(pieces.strip_left);
    parts->right_strip = upload(pieces.strip_right);
    parts->desc = parts->left->get_desc();
    parts->desc.width = gate_w;
    parts->desc.height = gate_h;
    parts->params = params_with(0.0f, 1.0f, 1.0f);
    const std::uint64_t w = gate_w + 4, h = gate_h + 6;
    const std::vector<float> zeros(w * h * 4, 0.0f);
    // Runs the frame kernel over the given picture and returns the mask output alone. The framed
    // picture is dropped, since a NaN picture may well spoil that one.
    const auto mask_over = [&](const std::vector<float>& picture) {
        const auto framed = test::make_image(test::gpu_queue(), w, h, zeros);
        const auto published = test::make_image(test::gpu_queue(), w, h, zeros);
        OverscanFrameKernel(test::gpu_queue(), test::make_image(test::gpu_queue(), w, h, picture), framed, parts,
            published, true, {})
            .process();
        return download(published);
    };
    const Image clean = mask_over(test::random_image(42, w, h).rgba);
    const Image spoiled = mask_over(std::vector<float>(w * h * 4, std::numeric_limits<float>::quiet_NaN()));
    // Finiteness is checked on its own, because comparisons with NaN are false and a difference
    // test alone need not report one.
    EXPECT_TRUE(test::all_finite(spoiled));
    EXPECT_TRUE(test::images_near(spoiled, clean, 0.0f));
}

extern "C" {
// The probe kernel's text, declared with C linkage so that the symbol is looked up under this
// plain name. The test checks that it is not empty before building the kernel.
extern const char tests_kernels_overscan_params_probe_cl[];
}

TEST(OverscanAssembly, TheRecordHasTheDevicesSizeAndOffsets)
{
    const void* queue = test::gpu_queue();
    ASSERT_NE(queue, nullptr);
    ASSERT_NE(tests_kernels_overscan_params_probe_cl[0], '\0');
    overscan_params_t params = OverscanAssembleKernel::default_params();
    params.perforation.r_offset.x = 0.25f;
    params.opacity = 0.5f;
    auto record = MemoryHolder::Make(queue, &params, sizeof(params), 1);
    // Filled with -1, whatever the name says: no expected entry is negative, so a slot the kernel
    // does not write stands out.
    std::vector<std::int32_t> zeros(14, -1);
    auto out = MemoryHolder::Make(queue, zeros.data(), zeros.size() * sizeof(std::int32_t), 1);
    Function probe(queue, "kernel_probe_overscan_params", true, "tests/kernels/overscan_params_probe.cl");
    probe.execute([&](CommandEncoder& encoder) {
        encoder.set(record, 0);
        encoder.set(out, 1);
        return CommandEncoder::Size{1, 1, 1};
    });
    std::vector<std::uint8_t> bytes;
    // A true result stops the test here, before the bytes are copied into the integers below.
    ASSERT_FALSE(out->get_contents(bytes));
    std::vector<std::int32_t> device(14);
    std::memcpy(device.data(), bytes.data(), device.size() * sizeof(std::int32_t));

    // The entries must stand in the order in which the probe writes them. The last two are
    // contents, not offsets: the 0.25 and 0.5 put into the record above are expected back in
    // thousandths, which shows that the device reads the fields and does not merely agree on their
    // places.
    const std::vector<std::int32_t> host = {
        static_cast<std::int32_t>(sizeof(overscan_params_t)),
        static_cast<std::int32_t>(offsetof(overscan_params_t, gate.l_offset)),
        static_cast<std::int32_t>(offsetof(overscan_params_t, gate.r_offset)),
        static_cast<std::int32_t>(offsetof(overscan_params_t, gate.t_offset)),
        static_cast<std::int32_t>(offsetof(overscan_params_t, gate.b_offset)),
        static_cast<std::int32_t>(offsetof(overscan_params_t, perforation.l_offset)),
        static_cast<std::int32_t>(offsetof(overscan_params_t, perforation.r_offset)),
        static_cast<std::int32_t>(offsetof(overscan_params_t, perforation.left_opacity)),
        static_cast<std::int32_t>(offsetof(overscan_params_t, perforation.right_opacity)),
        static_cast<std::int32_t>(offsetof(overscan_params_t, perforation.exposure)),
        static_cast<std::int32_t>(offsetof(overscan_params_t, perforation.pad)),
        static_cast<std::int32_t>(offsetof(overscan_params_t, opacity)),
        250,
        500,
    };
    EXPECT_EQ(device, host);
    // The offsets of the record's table; the size is theirs padded to the float2 alignment.
    const std::vector<std::int32_t> table = {72, 0, 8, 16, 24, 32, 40, 48, 52, 56, 60, 64, 250, 500};
    // Comparing the device with the host would miss a change made to both, so the numbers are also
    // fixed here. The last field starts at 64 and ends at 68, which the 8-byte alignment rounds up
    // to 72.
    EXPECT_EQ(host, table);
}

} // namespace
} // namespace velgrane
