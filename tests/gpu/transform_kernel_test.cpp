#include "gpu/overscan_mask.h"
#include "gpu/texture_holder.h"
#include "gpu/transform_kernel.h"
#include "tests/gpu/image_reference.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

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
