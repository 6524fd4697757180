#include "gpu/blend_kernel.h"
#include "gpu/edges_detector.h"
#include "gpu/fast_blur.h"
#include "gpu/function.h"
#include "gpu/intermediate_format.h"
#include "gpu/kernel.h"
#include "gpu/memory_holder.h"
#include "gpu/morph_kernel.h"
#include "gpu/saturation_average.h"
#include "gpu/texture_holder.h"
#include "tests/gpu/image_reference.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace velgrane {
namespace {

using Texture = std::shared_ptr<TextureHolder>;

Texture image_of(const test::Image& image)
{
    return test::make_image(test::gpu_queue(), image.width, image.height, image.rgba);
}

TEST(Morphology, AnImpulseDilatesIntoASquare)
{
    struct Case {
        std::uint64_t size, iterations;
        int half_side;
    };
    for (const Case c : {Case{1, 1, 1}, Case{2, 1, 2}, Case{1, 2, 2}, Case{0, 1, 0}}) {
        test::Image impulse(11, 9, test::Rgba{0.0f, 0.0f, 0.0f, 0.0f});
        impulse.set(5, 4, {1.0f, 0.5f, 0.25f, 1.0f});
        auto source = image_of(impulse);
        auto destination = image_of(test::Image(11, 9, test::Rgba{-1.0f, -1.0f, -1.0f, -1.0f}));
        DilateKernel(test::gpu_queue(), source, destination, c.size, c.iterations).process();
        const test::Image result(11, 9, test::read_image(*destination));
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 11; ++x) {
                const bool inside = std::abs(x - 5) <= c.half_side && std::abs(y - 4) <= c.half_side;
                ASSERT_EQ(result.at(x, y), inside ? impulse.at(5, 4) : test::Rgba{})
                    << "size " << c.size << " iterations " << c.iterations << " at " << x << "," << y;
            }
        }
    }
}

// One line pass as the text gives it: the centre floor(x / (W - 1) x Ws) on each axis, the
// maximum from 0 or the minimum from 1 over 2 size + 1 taps along the step, reads clamped.
test::Image morph_line(const test::Image& in, int width, int height, int size, int sx, int sy, bool dilate)
{
    test::Image out(width, height, test::Rgba{});
    const auto centre = [](int index, int extent, int source_extent) {
        const float ratio = extent > 1 ? static_cast<float>(index) / static_cast<float>(extent - 1) : 0.0f;
        return static_cast<int>(std::floor(ratio * static_cast<float>(source_extent)));
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int cx = centre(x, width, in.width);
            const int cy = centre(y, height, in.height);
            const float start = dilate ? 0.0f : 1.0f;
            test::Rgba result{start, start, start, start};
            for (int j = -size; j <= size; ++j) {
                const auto v = in.at(std::clamp(cx + j * sx, 0, in.width - 1), std::clamp(cy + j * sy, 0, in.height - 1));
                for (int c = 0; c < 4; ++c) {
                    result[c] = dilate ? std::max(result[c], v[c]) : std::min(result[c], v[c]);
                }
            }
            out.set(x, y, result);
        }
    }
    return out;
}

// Lines longer than a launch block, a source of another size and sizes up to the tile's: the
// blocks' shared tiles meet without a seam and map their centres as every texel does; a size
// beyond the tile reads each tap from the image.
TEST(Morphology, LinesAcrossBlocksMatchTheLineOperator)
{
    struct Case {
        int source_width, source_height, width, height, size;
        bool dilate;
    };
    const Case cases[] = {{331, 7, 300, 5, 3, true}, {6, 300, 6, 300, 5, false}, {290, 4, 290, 4, 100, true},
        {263, 263, 150, 131, 2, false}, {400, 3, 400, 3, 300, false}, {301, 9, 301, 9, 1, true},
        {9, 198, 9, 198, 6, false}, {7, 6, 7, 6, 1, true}};
    for (const Case& c : cases) {
        const test::Image source(c.source_width, c.source_height,
            test::random_pixels(std::size_t(c.source_width * c.source_height), 84));
        auto input = image_of(source);
        auto output = image_of(test::Image(c.width, c.height, test::Rgba{-1.0f, -1.0f, -1.0f, -1.0f}));
        if (c.dilate) {
            DilateKernel(test::gpu_queue(), input, output, std::uint64_t(c.size), 1).process();
        } else {
            ErodeKernel(test::gpu_queue(), input, output, std::uint64_t(c.size), 1).process();
        }
        // The horizontal pass writes a half-float temporary of the destination's size.
        auto across = morph_line(source, c.width, c.height, c.size, 1, 0, c.dilate);
        for (float& v : across.rgba) {
            v = test::to_half(v);
        }
        const auto expected = morph_line(across, c.width, c.height, c.size, 0, 1, c.dilate);
        EXPECT_EQ(test::max_difference(test::read_image(*output), expected.rgba), 0.0f)
            << c.source_width << "x" << c.source_height << " into " << c.width << "x" << c.height << " size " << c.size;
    }
}

TEST(Morphology, ErosionIsTheDualOfDilation)
{
    constexpr int w = 16;
    constexpr int h = 10;
    const auto pixels = test::random_pixels(w * h, 81);
    std::vector<float> inverted(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        inverted[i] = 1.0f - pixels[i];
    }
    auto eroded = test::make_image(test::gpu_queue(), w, h, pixels);
    auto dilated = test::make_image(test::gpu_queue(), w, h, inverted);
    ErodeKernel erode(test::gpu_queue(), eroded, eroded, 2, 2);
    erode.process();
    DilateKernel(test::gpu_queue(), dilated, dilated, 2, 2).process();
    const auto a = test::read_image(*eroded);
    const auto b = test::read_image(*dilated);
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The passes go through a half-float temporary.
        ASSERT_NEAR(a[i], 1.0f - b[i], 1e-3f) << "element " << i;
    }
}

TEST(Morphology, ZeroSizeClipsToTheStartValueAndNoIterationsLeaveTheDestination)
{
    const std::vector<float> values{-0.5f, 0.25f, 1.5f, 1.0f, 2.0f, -1.0f, 0.5f, 0.0f};
    auto source = test::make_image(test::gpu_queue(), 2, 1, values);
    auto dilated = test::make_image(test::gpu_queue(), 2, 1, std::vector<float>(8, 9.0f));
    auto eroded = test::make_image(test::gpu_queue(), 2, 1, std::vector<float>(8, 9.0f));
    DilateKernel(test::gpu_queue(), source, dilated, 0, 1).process();
    ErodeKernel(test::gpu_queue(), source, eroded, 0, 1).process();
    EXPECT_EQ(test::read_image(*dilated), (std::vector<float>{0.0f, 0.25f, 1.5f, 1.0f, 2.0f, 0.0f, 0.5f, 0.0f}));
    EXPECT_EQ(test::read_image(*eroded), (std::vector<float>{-0.5f, 0.25f, 1.0f, 1.0f, 1.0f, -1.0f, 0.5f, 0.0f}));

    auto untouched = test::make_image(test::gpu_queue(), 2, 1, std::vector<float>(8, 9.0f));
    DilateKernel(test::gpu_queue(), source, untouched, 3, 0).process();
    EXPECT_EQ(test::read_image(*untouched), std::vector<float>(8, 9.0f));
}

TEST(Morphology, InPlaceEqualsIntoAnotherTexture)
{
    constexpr int w = 12;
    constexpr int h = 8;
    const auto pixels = test::random_pixels(w * h, 82);
    auto source = test::make_image(test::gpu_queue(), w, h, pixels);
    auto separate = test::make_image(test::gpu_queue(), w, h, pixels);
    auto in_place = test::make_image(test::gpu_queue(), w, h, pixels);
    SaturationAverage average(test::gpu_queue(), source, separate, 2, 2);
    average.process();
    average.process(in_place, in_place);
    EXPECT_EQ(test::read_image(*in_place), test::read_image(*separate));
}

// L* of an sRGB colour, as the saturation average defines it.
float lightness(const test::Rgba& c)
{
    const auto decode = [](float v) { return v > 0.04045f ? std::pow((v + 0.055f) / 1.055f, 2.4f) : v / 12.92f; };
    const float y = 21.26f * decode(c[0]) + 71.52f * decode(c[1]) + 7.22f * decode(c[2]);
    const float t = y / 100.0f;
    const float f = t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f;
    return 116.0f * f - 16.0f;
}

// One erosion laid over a base in its column pass: against the erosion into a texture of its own
// and the blend kernel over the base, on an image of no whole number of launch blocks, in place
// (source, base and destination one texture), over a base of another size (read through the
// blend's filter), and with translucent texels (the overlay's alpha takes part): equal exactly,
// and within float rounding of the bicubic filter's sums where the base is read through it.
TEST(Morphology, ErosionLaidOverABaseEqualsTheErosionThenTheBlend)
{
    const test::Image picture(150, 37, test::random_pixels(150 * 37, 31));
    const test::Image wide(211, 53, test::random_pixels(211 * 53, 32));
    struct Case {
        bool in_place;
        bool base_of_another_size;
        int mode;
        float opacity;
    };
    for (const Case c : {Case{true, false, VLGR_Normal, 0.6f}, Case{false, true, VLGR_Normal, 0.35f},
             Case{false, false, VLGR_Overlay, 1.0f}}) {
        const Texture base = c.base_of_another_size ? image_of(wide) : image_of(picture);
        const Texture eroded = image_of(test::Image(150, 37, test::Rgba{-1.0f, -1.0f, -1.0f, -1.0f}));
        ErodeKernel(test::gpu_queue(), image_of(picture), eroded, 1, 1, true).process();
        const Texture expected = image_of(test::Image(150, 37, test::Rgba{-1.0f, -1.0f, -1.0f, -1.0f}));
        BlendKernel(test::gpu_queue(), base, expected, eroded, nullptr, c.opacity, c.mode, VLGR_Bicubic, true).process();

        const Texture source = image_of(picture);
        const Texture into = c.in_place ? source : image_of(test::Image(150, 37, test::Rgba{-1.0f, -1.0f, -1.0f, -1.0f}));
        erode_and_blend(test::gpu_queue(), source, c.in_place ? source : base, into, 1, c.opacity, c.mode,
            VLGR_Bicubic, true);
        const auto got = test::read_image(*into);
        EXPECT_LE(test::max_difference(got, test::read_image(*expected)), c.base_of_another_size ? 1e-5f : 0.0f)
            << "in place " << c.in_place << " base of another size " << c.base_of_another_size;
        EXPECT_GT(test::max_difference(got, picture.rgba), 1e-2f);
    }
}

// A w x h picture of random colours pulled toward the middle, base + span x a random value a
// channel (alpha left random), so that the averaged chroma stays inside the gamut.
test::Image muted_picture(int w, int h, std::uint32_t seed, float base, float span)
{
    auto pixels = test::random_pixels(std::size_t(w) * std::size_t(h), seed);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = i % 4 == 3 ? pixels[i] : base + span * pixels[i];
    }
    return test::Image(w, h, pixels);
}

TEST(SaturationAverage, KeepsLightnessAndAlphaAndLeavesGreyAlone)
{
    constexpr int w = 10;
    constexpr int h = 6;
    const test::Image source = muted_picture(w, h, 83, 0.4f, 0.2f);
    auto image = image_of(source);
    SaturationAverage(test::gpu_queue(), image, image, 2, 1).process();
    const test::Image result(w, h, test::read_image(*image));
    float chroma_change = 0.0f;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The half-float temporary rounds by up to 1e-3.
            ASSERT_NEAR(lightness(result.at(x, y)), lightness(source.at(x, y)), 0.2f) << x << "," << y;
            ASSERT_NEAR(result.at(x, y)[3], source.at(x, y)[3], 1e-3f) << x << "," << y;
            chroma_change = std::max(chroma_change, std::abs(result.at(x, y)[0] - source.at(x, y)[0]));
        }
    }
    EXPECT_GT(chroma_change, 0.01f);

    const test::Image grey(w, h, test::Rgba{0.3f, 0.3f, 0.3f, 0.8f});
    auto flat = image_of(grey);
    SaturationAverage(test::gpu_queue(), flat, flat, 3, 2).process();
    EXPECT_LT(test::max_difference(test::read_image(*flat), grey.rgba), 1e-3f);
}

// sRGB to CIE L*a*b* and back, written from the colour conversion the saturation average uses:
// the sRGB curve, the D65 matrix (XYZ scaled to 100), the white point (95.047, 100, 108.883).
struct Lab {
    double l, a, b;
};

constexpr double rgb_to_xyz[3][3] = {
    {0.4124564, 0.3575761, 0.1804375}, {0.2126729, 0.7151522, 0.0721750}, {0.0193339, 0.1191920, 0.9503041}};
constexpr double white[3] = {95.047, 100.0, 108.883};

Lab lab_of(const test::Rgba& c)
{
    double linear[3];
    for (int i = 0; i < 3; ++i) {
        const double v = c[i];
        linear[i] = v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92;
    }
    double f[3];
    for (int r = 0; r < 3; ++r) {
        const double t = 100.0 * (rgb_to_xyz[r][0] * linear[0] + rgb_to_xyz[r][1] * linear[1] + rgb_to_xyz[r][2] * linear[2])
            / white[r];
        f[r] = t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
    }
    return {116.0 * f[1] - 16.0, 500.0 * (f[0] - f[1]), 200.0 * (f[1] - f[2])};
}

test::Rgba rgb_of(const Lab& lab, float alpha)
{
    const double fy = (lab.l + 16.0) / 116.0;
    const double f[3] = {fy + lab.a / 500.0, fy, fy - lab.b / 200.0};
    double xyz[3];
    for (int i = 0; i < 3; ++i) {
        const double cube = f[i] * f[i] * f[i];
        xyz[i] = white[i] / 100.0 * (cube > 0.008856 ? cube : (f[i] - 16.0 / 116.0) / 7.787);
    }
    // The inverse matrix by Cramer's rule.
    const auto& m = rgb_to_xyz;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
        + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    const double inverse[3][3] = {
        {(m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det,
            (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det},
        {(m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det,
            (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det},
        {(m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det,
            (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det}};
    test::Rgba out{};
    for (int r = 0; r < 3; ++r) {
        const double v = inverse[r][0] * xyz[0] + inverse[r][1] * xyz[1] + inverse[r][2] * xyz[2];
        const double encoded = v > 0.0031308 ? 1.055 * std::pow(v, 1.0 / 2.4) - 0.055 : 12.92 * v;
        out[r] = static_cast<float>(std::clamp(encoded, 0.0, 1.0));
    }
    out[3] = alpha;
    return out;
}

// One line pass: each texel keeps its L* and alpha and takes the mean a* and b* of the
// 2 size + 1 texels of its line. The centre is floor(x / (W - 1) x W), which puts the last
// column and row one past the edge; every read is clamped to the edge.
test::Image saturation_line(const test::Image& in, int size, int sx, int sy, bool store_half)
{
    test::Image out(in.width, in.height, test::Rgba{});
    const auto read = [&](int x, int y) { return in.at(std::clamp(x, 0, in.width - 1), std::clamp(y, 0, in.height - 1)); };
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < in.width; ++x) {
            const int gx = static_cast<int>(std::floor(static_cast<double>(x) / (in.width - 1) * in.width));
            const int gy = static_cast<int>(std::floor(static_cast<double>(y) / (in.height - 1) * in.height));
            double a = 0.0;
            double b = 0.0;
            for (int j = -size; j <= size; ++j) {
                const Lab tap = lab_of(read(gx + j * sx, gy + j * sy));
                a += tap.a;
                b += tap.b;
            }
            const int taps = 2 * size + 1;
            const test::Rgba centre = read(gx, gy);
            auto c = rgb_of({lab_of(centre).l, a / taps, b / taps}, centre[3]);
            if (store_half) {
                for (float& v : c) {
                    v = test::to_half(v);
                }
            }
            out.set(x, y, c);
        }
    }
    return out;
}

// A work item takes a run of 48 texels along its line up to size 8, 32 up to size 16, 16 up to
// 24: 150 x 70 gives both passes full runs and ends them in short ones, whose last texel's centre
// lies past the edge, and a window wider than a run's reach (size 30) is read tap by tap. Up to
// size 4 an iteration is one launch in blocks of 64 x 32 texels: 150 x 70 ends both axes in part
// blocks; in place or into another texture, with one, two and three iterations.
TEST(SaturationAverage, EveryTexelTakesTheMeanChromaOfItsLines)
{
    constexpr int w = 150;
    constexpr int h = 70;
    const test::Image muted = muted_picture(w, h, 84, 0.3f, 0.4f);
    // Saturated colours, whose averages leave the gamut: the way back to RGB clamps them, and
    // the pass down reads the clamped colours.
    const test::Image saturated(w, h, test::random_pixels(w * h, 85));
    // Muted colours with a saturated texel every 23 columns: runs of the pass across where one
    // window leaves the gamut and the rest stays inside.
    test::Image sparse = muted;
    for (int y = 0; y < h; ++y) {
        for (int x = 5; x < w; x += 23) {
            sparse.set(x, y, test::Rgba{y % 2 == 0 ? 1.0f : 0.0f, 0.05f, y % 3 == 0 ? 1.0f : 0.1f, 1.0f});
        }
    }
    enum Colours { muted_colours, saturated_colours, sparse_colours };
    struct Case {
        int size, iterations;
        bool in_place;
        Colours colours = muted_colours;
    };
    for (const Case c : {Case{1, 1, true}, Case{2, 2, true}, Case{3, 1, true}, Case{8, 1, true}, Case{9, 1, true},
             Case{20, 1, true}, Case{30, 1, true}, Case{1, 1, false}, Case{3, 3, false}, Case{3, 3, true},
             Case{4, 2, false}, Case{4, 1, true}, Case{9, 1, false}, Case{3, 1, false, saturated_colours},
             Case{9, 1, true, saturated_colours}, Case{3, 2, false, sparse_colours}, Case{4, 1, true, sparse_colours}}) {
        const test::Image& source = c.colours == saturated_colours ? saturated : c.colours == sparse_colours ? sparse : muted;
        auto image = image_of(source);
        auto into = c.in_place ? image : image_of(test::Image(w, h, test::Rgba{-1.0f, -1.0f, -1.0f, -1.0f}));
        SaturationAverage(test::gpu_queue(), image, into, c.size, c.iterations).process();
        // The one-launch iterations keep the pass across in the block's tile; the line passes
        // store it in a half-float temporary.
        const bool half_between = c.size > static_cast<int>(SaturationAverage::tile_size);
        test::Image expected = source;
        for (int i = 0; i < c.iterations; ++i) {
            expected = saturation_line(saturation_line(expected, c.size, 1, 0, half_between), c.size, 0, 1, false);
        }
        EXPECT_LT(test::max_difference(test::read_image(*into), expected.rgba), 2e-3f)
            << "size " << c.size << " iterations " << c.iterations << (c.in_place ? " in place" : "")
            << (c.colours == saturated_colours ? " saturated" : c.colours == sparse_colours ? " sparse" : "");
        if (!c.in_place) {
            EXPECT_EQ(test::read_image(*image), source.rgba) << "size " << c.size;
        }
    }
}

// Where only the texels near some runs are wanted, the one-launch pass works out the blocks of
// 64 x 32 texels that hold such a texel, as the whole pass would, and writes nothing in the
// others. 150 x 70 has part blocks on both axes. With runs of 16 from column 0, the marked runs
// sit at the reaches' edges, and one at exactly the least peak counts while one just below it
// does not. With the runs in strips of 30 columns (two runs each, the second 14 wide) the same
// entries stand for other columns: entry 4 is columns 60-75, in the first block as well.
TEST(SaturationAverage, NearRunsOnlyTheBlocksThatHoldAWantedTexelAreWorkedOut)
{
    constexpr int w = 150;
    constexpr int h = 70;
    constexpr float least = 0.5f;
    struct Mark {
        int run, row;
        float peak;
    };
    struct Case {
        int stride, items, reach_x;
        std::vector<Mark> marks;
        int worked;
    };
    // Runs of 16: run 5 (columns 80-95) row 33: only the block of columns 64-127, rows 32-63.
    // Run 8 (columns 128-143) row 64: columns 128-149 and, 1 to 13 columns off, 64-127; rows
    // 64-69 and, a row off, 32-63. Run 9 (columns 144-149, 17 off the block before) row 10 and
    // run 3 (columns 48-63, 1 to 13 off the block after) row 5: rows 0-31. Run 1 row 31 at
    // exactly the least peak: columns 0-63, rows 0-31 and, a row off, 32-63 (that block for it
    // alone). Run 2 row 68 just below the least peak: nothing, so columns 0-63 of rows 64-69 are
    // left out.
    // Strips of 30 and no column reach: entry 4 (columns 60-75) row 66: columns 0-127 of rows
    // 64-69; entry 9 (columns 136-149) row 10 and entry 1 (columns 16-29) row 31 as above.
    const Case cases[] = {
        {16, 1, 13,
            {{5, 33, 2.0f}, {8, 64, 1.0f}, {9, 10, 1.0f}, {3, 5, 1.0f}, {1, 31, least},
                {2, 68, std::nextafter(least, 0.0f)}},
            8},
        {30, 2, 0, {{4, 66, 1.0f}, {9, 10, 1.0f}, {1, 31, least}}, 5},
    };
    const test::Image source = muted_picture(w, h, 86, 0.3f, 0.4f);
    auto image = image_of(source);
    auto whole = image_of(test::Image(w, h, test::Rgba{-1.0f, -1.0f, -1.0f, -1.0f}));
    SaturationAverage(test::gpu_queue(), image, whole, 3, 1).process();
    const std::vector<float> expected_whole = test::read_image(*whole);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "strips of " << c.stride << ", " << c.items << " runs each");
        constexpr int reach_y = 1;
        const int runs = (w + c.stride - 1) / c.stride * c.items;
        std::vector<float> peaks(runs * h, 0.0f);
        for (const Mark& m : c.marks) {
            peaks[m.row * runs + m.run] = m.peak;
        }
        auto near = image_of(test::Image(w, h, test::Rgba{-1.0f, -1.0f, -1.0f, -1.0f}));
        SaturationAverage average(test::gpu_queue(), image, near, 3, 1);
        average.set_near({.peaks = MemoryHolder::Make(test::gpu_queue(), peaks.data(), peaks.size() * sizeof(float), 1),
            .runs = static_cast<std::uint64_t>(runs),
            .reach_x = c.reach_x,
            .reach_y = reach_y,
            .least = least,
            .stride = static_cast<std::uint64_t>(c.stride),
            .items = static_cast<std::uint64_t>(c.items)});
        average.process();
        const std::vector<float> got = test::read_image(*near);
        int worked = 0;
        for (int by = 0; by * 32 < h; ++by) {
            for (int bx = 0; bx * 64 < w; ++bx) {
                bool wanted = false;
                for (const Mark& m : c.marks) {
                    const int strip = m.run / c.items * c.stride;
                    const int c0 = strip + m.run % c.items * 16;
                    const int c1 = std::min({c0 + 15, strip + c.stride - 1, w - 1});
                    wanted = wanted
                        || (m.peak >= least && c1 >= bx * 64 - c.reach_x && c0 <= bx * 64 + 63 + c.reach_x
                            && m.row >= by * 32 - reach_y && m.row <= by * 32 + 31 + reach_y);
                }
                worked += wanted ? 1 : 0;
                for (int y = by * 32; y < std::min(by * 32 + 32, h); ++y) {
                    for (int x = bx * 64; x < std::min(bx * 64 + 64, w); ++x) {
                        for (int k = 0; k < 4; ++k) {
                            const std::size_t i = (std::size_t(y) * w + x) * 4 + k;
                            ASSERT_EQ(got[i], wanted ? expected_whole[i] : -1.0f)
                                << "block " << bx << ", " << by << " texel " << x << ", " << y;
                        }
                    }
                }
            }
        }
        EXPECT_EQ(worked, c.worked);
    }
}

// The derivative's launch: one item per run of 16 texels of a row.
CommandEncoder::Size derivative_runs(const Texture& destination)
{
    CommandEncoder::Size size = size_of(destination);
    size.width = (size.width + 15) / 16;
    return size;
}

// The derivative pass alone on linear ramps, where bilinear reads are exact: the column and row
// differences are 3 x 2 radius x the luminance gradient, so every channel has a closed form.
TEST(EdgesDetector, TheDerivativePassFollowsItsFormulaOnEveryChannel)
{
    constexpr int w = 40;
    constexpr int h = 24;
    constexpr float radius = 2.0f;
    struct Case {
        const char* name;
        float base, gx, gy, strength;
    };
    // Z = X Y lands just above and just below the 0.02 threshold; the last case is bright
    // (luminance above 1), where the mask exp(1 - l^2) takes over.
    const Case cases[] = {
        {"product above the threshold", 0.1f, 0.004f, 0.004f, 95.0f},
        {"product below the threshold", 0.1f, 0.004f, 0.004f, 85.0f},
        {"bright", 1.3f, 0.006f, 0.003f, 60.0f},
    };
    // Channels in different proportions, so the luminance weights matter.
    constexpr float share[3] = {1.0f, 0.8f, 0.5f};
    const double luminance_share = 0.299 * share[0] + 0.587 * share[1] + 0.114 * share[2];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::Image ramp(w, h, test::Rgba{});
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const float v = c.base + c.gx * static_cast<float>(x) + c.gy * static_cast<float>(y);
                ramp.set(x, y, {share[0] * v, share[1] * v, share[2] * v, 1.0f});
            }
        }
        auto source = image_of(ramp);
        auto destination = image_of(test::Image(w, h, test::Rgba{-1.0f, -1.0f, -1.0f, -1.0f}));
        Kernel derivative(test::gpu_queue(), "kernel_derivative_edges", source, destination);
        derivative.set_setup_callback([&](CommandEncoder& encoder) {
            encoder.set(radius, 2);
            encoder.set(c.strength, 3);
            return derivative_runs(destination);
        });
        derivative.process();
        const test::Image result(w, h, test::read_image(*destination));
        const auto out = [](double v) { return static_cast<float>(std::clamp(3.0 * std::clamp(v, 0.0, 1.0), 0.0, 1.0)); };
        const double hd = 3.0 * 2.0 * radius * c.gx * luminance_share;
        const double vd = 3.0 * 2.0 * radius * c.gy * luminance_share;
        // Away from the mirrored border, where every read lies inside the ramp.
        for (int y = 5; y < h - 5; ++y) {
            for (int x = 5; x < w - 5; ++x) {
                const double l = luminance_share * (c.base + c.gx * x + c.gy * y);
                const double mask = std::clamp(std::exp(1.0 - l * l), 0.0, 1.0);
                const double big_x = hd * hd * c.strength * mask;
                const double big_y = vd * vd * c.strength * mask;
                const double z = big_x * big_y;
                const test::Rgba expected{out(big_x), out(big_y), z > 0.02 ? 1.0f : out(z), out(z)};
                for (int ch = 0; ch < 4; ++ch) {
                    ASSERT_NEAR(result.at(x, y)[ch], expected[ch], 2e-3f) << "channel " << ch << " at " << x << "," << y;
                }
            }
        }
    }
}

// The derivative pass over frames larger than a launch block, every texel to the border: the
// eight reads of the sampler's mirrored linear filter around each texel, the same whether a block
// shares a tile of its reads (blocks of 2 x 8 runs, and the default blocks) or reads each from
// the image (one block of 8 x 32 runs, whose tile would not fit).
TEST(EdgesDetector, TheDerivativeOfEveryTexelReadsTheSamplersFilter)
{
    constexpr int w = 70;
    constexpr int h = 30;
    constexpr float strength = 0.05f;
    // Colours up to 1.6, so that bright texels damp their own derivative.
    std::vector<float> pixels = test::random_pixels(w * h, 85);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] *= i % 4 == 3 ? 1.0f : 1.6f;
    }
    const test::Image source(w, h, pixels);
    const auto luma = [](const test::Rgba& c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; };
    const auto level = [](float v) { return std::clamp(std::clamp(v, 0.0f, 1.0f) * 3.0f, 0.0f, 1.0f); };
    for (float radius : {5.0f, 2.5f, 3.0f}) {
        test::Image expected(w, h, test::Rgba{});
        const float dx = radius / static_cast<float>(w);
        const float dy = radius / static_cast<float>(h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const float u = test::edge_ratio(x, w);
                const float v = test::edge_ratio(y, h);
                const auto at = [&](float su, float sv) { return luma(test::sampler_linear(source, su, sv)); };
                const float top = at(u - dx, v - dy) + at(u, v - dy) + at(u + dx, v - dy);
                const float bottom = at(u - dx, v + dy) + at(u, v + dy) + at(u + dx, v + dy);
                const float left = at(u - dx, v - dy) + at(u - dx, v) + at(u - dx, v + dy);
                const float right = at(u + dx, v - dy) + at(u + dx, v) + at(u + dx, v + dy);
                const float l = luma(source.at(x, y));
                const float mask = std::clamp(std::exp(1.0f - l * l), 0.0f, 1.0f);
                const float big_x = (right - left) * (right - left) * strength * mask;
                const float big_y = (bottom - top) * (bottom - top) * strength * mask;
                const float z = big_x * big_y;
                expected.set(x, y, {level(big_x), level(big_y), z > 0.02f ? 1.0f : level(z), level(z)});
            }
        }
        auto input = image_of(source);
        const auto bind = [&](const Texture& destination) {
            return [&, destination](CommandEncoder& encoder) {
                encoder.set_from(0, input, destination, radius, strength);
            };
        };
        auto tiled = image_of(test::Image(w, h, test::Rgba{-1.0f, -1.0f, -1.0f, -1.0f}));
        Function derivative(test::gpu_queue(), "kernel_derivative_edges", true);
        derivative.execute(derivative_runs(tiled), {2, 8, 1}, bind(tiled));
        auto by_default = image_of(test::Image(w, h, test::Rgba{-1.0f, -1.0f, -1.0f, -1.0f}));
        derivative.execute([&](CommandEncoder& encoder) {
            bind(by_default)(encoder);
            return derivative_runs(by_default);
        });
        auto direct = image_of(test::Image(w, h, test::Rgba{-1.0f, -1.0f, -1.0f, -1.0f}));
        derivative.execute(derivative_runs(direct), {8, 32, 1}, bind(direct));
        // Taller blocks, as the edge detector launches for short sampling distances.
        auto tall = image_of(test::Image(w, h, test::Rgba{-1.0f, -1.0f, -1.0f, -1.0f}));
        derivative.execute(derivative_runs(tall), {4, 16, 1}, bind(tall));
        const auto result = test::read_image(*tiled);
        EXPECT_LT(test::max_difference(result, expected.rgba), 1e-4f) << "radius " << radius;
        EXPECT_EQ(result, test::read_image(*by_default)) << "radius " << radius;
        EXPECT_EQ(result, test::read_image(*direct)) << "radius " << radius;
        EXPECT_EQ(result, test::read_image(*tall)) << "radius " << radius;
    }
    // The detector launches the tall blocks where their tile fits the kernel's arrays (64 x 16
    // texels and radius + 2 more on every side) and the short ones beyond.
    for (const auto& [radius, rows] : std::vector<std::pair<float, std::uint64_t>>{{1.0f, 16}, {3.0f, 16}, {4.0f, 8}, {16.0f, 8}}) {
        EXPECT_EQ(EdgesDetector::derivative_block(radius).height, rows) << "radius " << radius;
    }
}

// The map before its post-blur, taken in one launch that blurs and differentiates (where its
// arrays fit), is bit for bit the fast blur into a float texture followed by the derivative
// pass: sizes not multiples of a block's strip or chunk, images shorter than the reads' reach,
// a sampling distance of 0, and pre-blurs whose reach narrows the strips or leaves two launches.
TEST(EdgesDetector, TheOneLaunchMapIsTheBlurThenTheDerivative)
{
    struct Case {
        int w, h;
        float detail, radius;
        bool one_launch;
    };
    const Case cases[] = {
        {64, 36, 1.0f, 3.0f, true},
        {70, 41, 1.0f, 3.0f, true},
        {150, 300, 1.0f, 3.0f, true},
        {17, 5, 1.0f, 3.0f, true},
        {3, 2, 1.0f, 1.5f, true},
        {70, 41, 1.0f, 0.0f, true},
        {70, 41, 0.9f, 2.0f, true},
        {70, 41, 0.85f, 3.0f, true},
        {70, 41, 0.8f, 3.0f, true},
        {70, 41, 0.8f, 6.0f, false},
        {97, 40, 0.0f, 3.0f, false},
        {40, 30, -1.0f, 3.0f, false},
    };
    constexpr float strength = 4.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " detail " << c.detail << " radius " << c.radius);
        std::vector<float> pixels = test::random_pixels(static_cast<std::size_t>(c.w * c.h), 61);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] *= i % 4 == 3 ? 1.0f : 1.6f;
        }
        auto input = image_of(test::Image(c.w, c.h, pixels));
        const float pre_blur = (1.0f - c.detail) * 15.0f + 1.0f;
        FastBlur blur(test::gpu_queue(), {}, {}, pre_blur);
        EXPECT_EQ(EdgesDetector::stream_items(blur.get_unfolded_taps().reach, c.radius, c.w) > 0 &&
                      blur.get_options().scale == 1.0f,
            c.one_launch);
        TextureDesc float_desc = input->get_desc();
        float_desc.pixel_format = default_pixel_format_2d;
        auto blurred = TextureHolder::Make(test::gpu_queue(), float_desc);
        blur.process(input, blurred);
        TextureDesc half_desc = input->get_desc();
        half_desc.pixel_format = intermediate_pixel_format;
        auto expected = TextureHolder::Make(test::gpu_queue(), half_desc);
        Function(test::gpu_queue(), "kernel_derivative_edges", true)
            .execute(derivative_runs(expected), EdgesDetector::derivative_block(c.radius), [&](CommandEncoder& encoder) {
                encoder.set_from(0, blurred, expected, c.radius, strength);
            });
        // A post-blur of 0 copies the map exactly.
        const Texture map =
            EdgesDetector(test::gpu_queue(), {c.detail, 0.0f, c.radius, strength}, input, nullptr).process_before_resample();
        ASSERT_TRUE(map);
        const auto want = test::read_image(*expected);
        const auto got = test::read_image(*map);
        ASSERT_EQ(got.size(), want.size());
        std::size_t differ = 0;
        std::size_t worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i] != want[i]) {
                worst = differ++ == 0 || std::fabs(got[i] - want[i]) > std::fabs(got[worst] - want[worst]) ? i : worst;
            }
        }
        EXPECT_EQ(differ, 0u) << "of " << got.size() << ", worst at x " << worst / 4 % c.w << ", y " << worst / 4 / c.w << ", channel "
                              << worst % 4 << ": " << got[worst] << " for " << want[worst];
        if (c.radius > 0.0f && c.w > 8) {
            EXPECT_GT(*std::max_element(want.begin(), want.end()), 0.1f) << "the map must have edges";
        }
    }
}

// What process() writes is the edge map before its resample, read bilinearly at the
// destination's size (at an equal size too, where the read still shifts a tenth of a texel), so a
// reader may take that last step into its own reads.
TEST(EdgesDetector, TheDestinationIsTheBilinearReadOfTheMapBeforeItsResample)
{
    constexpr int w = 45;
    constexpr int h = 26;
    const EdgesDetector::Options options{1.0f, 2.0f, 3.0f, 4.0f};
    const test::Image source(w, h, test::random_pixels(w * h, 31));
    auto input = image_of(source);
    const Texture before = EdgesDetector(test::gpu_queue(), options, input, nullptr).process_before_resample();
    ASSERT_TRUE(before);
    ASSERT_EQ(before->get_desc().width, static_cast<std::size_t>(w));
    ASSERT_EQ(before->get_desc().height, static_cast<std::size_t>(h));
    const test::Image map(w, h, test::read_image(*before));
    // The map must have edges somewhere, or every bilinear read of it would agree.
    ASSERT_GT(*std::max_element(map.rgba.begin(), map.rgba.end()), 0.1f);
    for (const auto& size : {std::pair{w, h}, std::pair{30, 17}}) {
        auto destination = image_of(test::Image(size.first, size.second, test::Rgba{-1.0f, -1.0f, -1.0f, -1.0f}));
        EdgesDetector(test::gpu_queue(), options, input, destination).process();
        const auto expected = test::resample(map, size.first, size.second, 0);
        EXPECT_LT(test::max_difference(test::read_image(*destination), expected.rgba), 1e-5f)
            << size.first << " x " << size.second;
    }
    EXPECT_FALSE(EdgesDetector(test::gpu_queue(), options, nullptr, nullptr).process_before_resample());
}

// The map is the derivative's map blurred by the post-blur radius: with a radius of 0 (the blur
// copies exactly) the detector gives the derivative alone, and blurring that by the radius gives
// the map.
TEST(EdgesDetector, TheMapIsTheDerivativeBlurredByThePostBlurRadius)
{
    constexpr int w = 45;
    constexpr int h = 26;
    const test::Image source(w, h, test::random_pixels(w * h, 47));
    auto input = image_of(source);
    for (const float post_blur : {2.0f, 4.0f}) {
        SCOPED_TRACE(post_blur);
        const Texture derivative =
            EdgesDetector(test::gpu_queue(), {1.0f, 0.0f, 3.0f, 4.0f}, input, nullptr).process_before_resample();
        const Texture map =
            EdgesDetector(test::gpu_queue(), {1.0f, post_blur, 3.0f, 4.0f}, input, nullptr).process_before_resample();
        ASSERT_TRUE(derivative && map);
        auto blurred = TextureHolder::Make(test::gpu_queue(), derivative->get_desc());
        FastBlur(test::gpu_queue(), derivative, blurred, post_blur).process();
        const auto expected = test::read_image(*blurred);
        const auto got = test::read_image(*map);
        EXPECT_EQ(got, expected);
        EXPECT_GT(test::max_difference(got, test::read_image(*derivative)), 0.05f) << "the blur must change the map";
    }
}

TEST(EdgesDetector, AFlatImageHasNoEdgesAndAStepHasHorizontalOnes)
{
    constexpr int w = 32;
    constexpr int h = 18;
    const EdgesDetector::Options options{1.0f, 1.0f, 1.5f, 4.0f};
    auto flat = image_of(test::Image(w, h, test::Rgba{0.6f, 0.3f, 0.9f, 1.0f}));
    auto edges = image_of(test::Image(w, h, test::Rgba{-1.0f, -1.0f, -1.0f, -1.0f}));
    EdgesDetector(test::gpu_queue(), options, flat, edges).process();
    EXPECT_LT(test::max_difference(test::read_image(*edges), std::vector<float>(w * h * 4, 0.0f)), 1e-6f);

    test::Image step(w, h, test::Rgba{0.0f, 0.0f, 0.0f, 1.0f});
    for (int y = 0; y < h; ++y) {
        for (int x = w / 2; x < w; ++x) {
            step.set(x, y, {1.0f, 1.0f, 1.0f, 1.0f});
        }
    }
    auto image = image_of(step);
    EdgesDetector(test::gpu_queue(), options, image, image).process();
    const test::Image result(w, h, test::read_image(*image));
    EXPECT_GT(result.at(w / 2, h / 2)[0], 0.5f);
    EXPECT_LT(result.at(2, h / 2)[0], 1e-3f);
    for (int y = 2; y < h - 2; ++y) {
        for (int x = 0; x < w; ++x) {
            ASSERT_LT(result.at(x, y)[1], 1e-3f) << "vertical energy at " << x << "," << y;
        }
    }
}

} // namespace
} // namespace velgrane
