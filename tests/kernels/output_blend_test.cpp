// The output blend made from the state: the processed frame mixed over the unprocessed one by
// the opacity, with the unprocessed alpha; an unprocessed frame of another size rescaled; the
// unprocessed frame never the destination.

#include "gpu/texture_holder.h"
#include "kernels/output_blend.h"
#include "tests/kernels/host_color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace velgrane {
namespace {

// The output opacity as the state holds it, in [0, 100].
test::Image run(const test::Image& processed, const test::Image& unprocessed, float opacity)
{
    State state = test::test_state();
    state.output.opacity.value = opacity;
    const auto kernel = test::make_film_kernel<OutputBlendKernel>(test::test_state(), nullptr);
    kernel->set_state(state);
    kernel->set_unprocessed_source(
        test::make_image(test::gpu_queue(), unprocessed.width, unprocessed.height, unprocessed.rgba));
    return test::run_film_kernel(*kernel, processed);
}

test::Image reference(const test::Image& processed, const test::Image& unprocessed, double opacity)
{
    test::Image out = unprocessed;
    for (std::size_t i = 0; i < out.rgba.size(); ++i) {
        if (i % 4 != 3) {
            out.rgba[i] = static_cast<float>(unprocessed.rgba[i] + (processed.rgba[i] - unprocessed.rgba[i]) * opacity);
        }
    }
    return out;
}

// The frame's bilinear sample for a destination pixel: corners onto corners, the four texels
// around the position less a tenth of a texel, weighted by the fractions.
test::Image rescaled(const test::Image& small, std::uint64_t width, std::uint64_t height)
{
    test::Image out{width, height, std::vector<float>(width * height * 4)};
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t x = 0; x < width; ++x) {
            const double px = double(x) / double(width - 1) * double(small.width - 1) - 0.1;
            const double py = double(y) / double(height - 1) * double(small.height - 1) - 0.1;
            const double fx = px - std::floor(px);
            const double fy = py - std::floor(py);
            const auto at = [&](double i, double j, int k) {
                const auto cx = std::uint64_t(std::clamp(i, 0.0, double(small.width - 1)));
                const auto cy = std::uint64_t(std::clamp(j, 0.0, double(small.height - 1)));
                return double(small.at(cx, cy)[k]);
            };
            test::Rgba c{};
            for (int k = 0; k < 4; ++k) {
                const double x0 = std::floor(px);
                const double y0 = std::floor(py);
                const double top = at(x0, y0, k) + (at(x0 + 1, y0, k) - at(x0, y0, k)) * fx;
                const double bottom = at(x0, y0 + 1, k) + (at(x0 + 1, y0 + 1, k) - at(x0, y0 + 1, k)) * fx;
                c[k] = static_cast<float>(top + (bottom - top) * fy);
            }
            out.set(x, y, c);
        }
    }
    return out;
}

TEST(OutputBlend, OpacityMixesTheProcessedColourOverTheUnprocessedOne)
{
    const test::Image processed = test::random_image(45);
    const test::Image unprocessed = test::random_image(46);
    for (float opacity : {100.0f, 0.0f, 30.0f, 75.0f}) {
        EXPECT_TRUE(test::images_near(
            run(processed, unprocessed, opacity), reference(processed, unprocessed, opacity / 100.0), 1e-6f))
            << opacity;
    }
    // Full opacity: the processed colour exactly, with the unprocessed alpha; none: the
    // unprocessed frame.
    test::Image expected = processed;
    for (std::size_t i = 3; i < expected.rgba.size(); i += 4) {
        expected.rgba[i] = unprocessed.rgba[i];
    }
    EXPECT_TRUE(test::images_near(run(processed, unprocessed, 100.0f), expected, 0.0f));
    EXPECT_TRUE(test::images_near(run(processed, unprocessed, 0.0f), unprocessed, 0.0f));
}

TEST(OutputBlend, AnUnprocessedFrameOfAnotherSizeIsRescaledOnTheFly)
{
    const test::Image processed = test::random_image(47);
    const test::Image unprocessed = test::random_image(48, 32, 18);
    EXPECT_TRUE(test::images_near(run(processed, unprocessed, 40.0f),
        reference(processed, rescaled(unprocessed, processed.width, processed.height), 0.4), 1e-5f));
}

// Blending in place into the unprocessed frame would read what it overwrites.
TEST(OutputBlend, RefusesToWriteItsUnprocessedFrame)
{
    const test::Image frame = test::random_image(49);
    auto texture = test::make_image(test::gpu_queue(), frame.width, frame.height, frame.rgba);
    auto source = test::make_image(test::gpu_queue(), frame.width, frame.height, frame.rgba);
    const auto kernel = test::make_film_kernel<OutputBlendKernel>(test::test_state(), texture);
    EXPECT_THROW(kernel->process(source, texture), std::logic_error);
    EXPECT_THROW(kernel->process(texture, texture), std::logic_error);
}

// Without an unprocessed frame the launch cannot bind its third image; the backend's error
// reaches the caller.
TEST(OutputBlend, ALaunchErrorReachesTheCaller)
{
    const auto kernel = test::make_film_kernel<OutputBlendKernel>(test::test_state(), nullptr);
    EXPECT_THROW(test::run_film_kernel(*kernel, test::random_image(50)), std::runtime_error);
}

} // namespace
} // namespace velgrane
