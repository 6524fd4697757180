// The clipping colours: blue at or below the low level, red at or above the high one, every
// other colour kept, alpha kept.

#include "kernels/clipping_colors.h"
#include "tests/kernels/host_color.h"

#include <gtest/gtest.h>

namespace velgrane {
namespace {

test::Image run(const test::Image& in, float low, float high)
{
    ClippingColorsKernel kernel(test::gpu_queue(), {0.5f, 0.5f}, nullptr, nullptr, true, "");
    kernel.set_range({low, high});
    return test::run_film_kernel(kernel, in);
}

enum class Mark { blue, red, kept };

// Pure red, green and blue have the float luma weights themselves as their exact luminance.
TEST(ClippingColors, LevelsMarkShadowsBlueAndHighlightsRed)
{
    const test::Image frame = test::frame_of(
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5, 0.5, 0.5}, {1.2, 1, 1}, {-0.2, -0.1, 0.0}, {1.5, 1.2, 1.1},
            {0.995, 0.995, 0.995}},
        0.4f);
    struct Case {
        float low;
        float high;
        std::vector<Mark> marks;
    };
    using enum Mark;
    const Case cases[] = {
        // The levels of the short constructor: only black and below, luminance 1 and above.
        {0.0f, 1.0f, {blue, kept, kept, kept, kept, red, blue, red, kept}},
        // Exactly at the low level is blue, exactly at the high one red.
        {0.299f, 0.587f, {blue, blue, red, blue, kept, red, blue, red, red}},
        {0.114f, 0.299f, {blue, red, red, blue, red, red, blue, red, red}},
        // The chain's levels.
        {5.0f / 255.0f, 250.0f / 255.0f, {blue, kept, kept, kept, kept, red, blue, red, red}},
        // Low above high: no colour is kept.
        {0.6f, 0.2f, {blue, blue, blue, blue, blue, red, blue, red, red}},
    };
    ClippingColorsKernel short_form(test::gpu_queue(), nullptr, nullptr, true, "");
    const test::Image unbounded = test::run_film_kernel(short_form, frame);
    for (const Case& c : cases) {
        const auto out = run(frame, c.low, c.high).rgba;
        for (std::size_t i = 0; i < c.marks.size(); ++i) {
            const std::array<float, 3> expected = c.marks[i] == blue ? std::array{0.0f, 0.0f, 1.0f}
                : c.marks[i] == red ? std::array{1.0f, 0.0f, 0.0f}
                                    : std::array{frame.rgba[4 * i], frame.rgba[4 * i + 1], frame.rgba[4 * i + 2]};
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(out[4 * i + k], expected[k]) << "levels " << c.low << ", " << c.high << " pixel " << i;
            }
            EXPECT_EQ(out[4 * i + 3], 0.4f);
        }
    }
    // The short constructor's levels are (0, 1).
    EXPECT_TRUE(test::images_near(unbounded, run(frame, 0.0f, 1.0f), 0.0f));
}

} // namespace
} // namespace velgrane
