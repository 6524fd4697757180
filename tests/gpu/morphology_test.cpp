#include "gpu/edges_detector.h"
#include "gpu/morph_kernel.h"
#include "gpu/texture_holder.h"
#include "tests/gpu/image_reference.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <cmath>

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

TEST(SaturationAverage, KeepsLightnessAndAlphaAndLeavesGreyAlone)
{
    constexpr int w = 10;
    constexpr int h = 6;
    // Muted colours, so the averaged chroma stays inside the gamut.
    auto pixels = test::random_pixels(w * h, 83);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = i % 4 == 3 ? pixels[i] : 0.4f + 0.2f * pixels[i];
    }
    const test::Image source(w, h, pixels);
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
