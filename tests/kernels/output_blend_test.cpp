// The output blend's device kernel: the processed frame mixed over the unprocessed one by the
// opacity, with the unprocessed alpha, and an unprocessed frame of another size rescaled.

#include "tests/gpu/image_reference.h"
#include "tests/kernels/host_color.h"

#include <gtest/gtest.h>

namespace velgrane {
namespace {

std::vector<float> run(const test::Frame& processed, const test::Frame& unprocessed, float opacity)
{
    auto original = test::make_image(test::gpu_queue(), unprocessed.width, unprocessed.height, unprocessed.rgba);
    return test::run_device_kernel("kernel_velgrane_output_blend", processed, [&](CommandEncoder& encoder) {
        encoder.set(original, 2);
        encoder.set(opacity, 3);
    });
}

std::vector<float> reference(const test::Frame& processed, const std::vector<float>& unprocessed, float opacity)
{
    std::vector<float> out(processed.rgba.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = i % 4 == 3 ? unprocessed[i] : unprocessed[i] + (processed.rgba[i] - unprocessed[i]) * opacity;
    }
    return out;
}

TEST(OutputBlend, OpacityMixesTheProcessedColourOverTheUnprocessedOne)
{
    const test::Frame processed = test::random_frame(64, 36, 45);
    const test::Frame unprocessed = test::random_frame(64, 36, 46);
    for (float opacity : {1.0f, 0.0f, 0.3f, 0.75f}) {
        test::expect_close(run(processed, unprocessed, opacity), reference(processed, unprocessed.rgba, opacity),
            1e-6f, processed.width);
    }
    // Full opacity: the processed colour exactly, with the unprocessed alpha.
    std::vector<float> expected = processed.rgba;
    for (std::size_t i = 3; i < expected.size(); i += 4) {
        expected[i] = unprocessed.rgba[i];
    }
    EXPECT_EQ(run(processed, unprocessed, 1.0f), expected);
    EXPECT_EQ(run(processed, unprocessed, 0.0f), unprocessed.rgba);
}

TEST(OutputBlend, AnUnprocessedFrameOfAnotherSizeIsRescaledOnTheFly)
{
    const test::Frame processed = test::random_frame(64, 36, 47);
    const test::Frame unprocessed = test::random_frame(32, 18, 48);
    const test::Image small(32, 18, unprocessed.rgba);
    std::vector<float> rescaled;
    for (int y = 0; y < 36; ++y) {
        for (int x = 0; x < 64; ++x) {
            const test::Rgba c = test::bilinear(small, test::edge_ratio(x, 64) * 31.0f, test::edge_ratio(y, 36) * 17.0f);
            rescaled.insert(rescaled.end(), c.begin(), c.end());
        }
    }
    test::expect_close(run(processed, unprocessed, 0.4f), reference(processed, rescaled, 0.4f), 1e-5f, 64);
}

} // namespace
} // namespace velgrane
