/*
 * Runs the rotation and crop kernels on small random images and compares every output texel with
 * the source texel that the formula names. The helper run launches a kernel by name and returns
 * its output, and texel cuts one RGBA value out of such a vector. Comparisons are exact because
 * these kernels move texels without computing new values.
 */
#include "gpu/function.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velgrane {
namespace {

// Width and height are those of the destination, which also sets the launch extent. The integers
// follow the two textures as arguments 2, 3 and so on, and the -1 fill exposes texels left
// unwritten.
std::vector<float> run(const char* kernel, const std::shared_ptr<TextureHolder>& source,
    std::uint64_t width, std::uint64_t height, std::vector<int> arguments)
{
    auto destination = test::make_image(
        test::gpu_queue(), width, height, std::vector<float>(width * height * 4, -1.0f));
    Function function(test::gpu_queue(), kernel);
    function.execute([&](CommandEncoder& encoder) {
        encoder.set(source, 0);
        encoder.set(destination, 1);
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            encoder.set(arguments[i], static_cast<int>(i) + 2);
        }
        return size_of(destination);
    });
    return test::read_image(*destination);
}

// Texel (x, y) of an RGBA image of width w.
std::vector<float> texel(const std::vector<float>& image, int w, int x, int y)
{
    const auto at = image.begin() + (static_cast<std::ptrdiff_t>(y) * w + x) * 4;
    return {at, at + 4};
}

TEST(Rotate90Kernel, TurnsByQuarterTurnsAndBack)
{
    constexpr int ws = 5;
    constexpr int hs = 3;
    const auto pixels = test::random_pixels(ws * hs, 11);
    auto source = test::make_image(test::gpu_queue(), ws, hs, pixels);

    // Output is 3 wide and 5 high, the source's sides swapped. Argument 1 turns counter-clockwise:
    // output (0, 0) comes from source (4, 0), the top right corner.
    const auto left = run("kernel_rotate90", source, hs, ws, {1});
    for (int y = 0; y < ws; ++y) {
        for (int x = 0; x < hs; ++x) {
            ASSERT_EQ(texel(left, hs, x, y), texel(pixels, ws, ws - 1 - y, x)) << x << "," << y;
        }
    }
    // Argument 2 turns clockwise, so output (0, 0) comes from source (0, 2), the bottom left
    // corner. Below, it undoes the first turn, and argument 0 copies.
    const auto right = run("kernel_rotate90", source, hs, ws, {2});
    for (int y = 0; y < ws; ++y) {
        for (int x = 0; x < hs; ++x) {
            ASSERT_EQ(texel(right, hs, x, y), texel(pixels, ws, y, hs - 1 - x)) << x << "," << y;
        }
    }
    auto turned = test::make_image(test::gpu_queue(), hs, ws, left);
    EXPECT_EQ(run("kernel_rotate90", turned, ws, hs, {2}), pixels);
    EXPECT_EQ(run("kernel_rotate90", source, ws, hs, {0}), pixels);
}

TEST(CropKernel, CopiesAWindowRepeatingTheEdgeBeyondTheSource)
{
    constexpr int ws = 9;
    constexpr int hs = 5;
    const auto pixels = test::random_pixels(ws * hs, 12);
    auto source = test::make_image(test::gpu_queue(), ws, hs, pixels);

    struct Case {
        int left, top;
    };
    // The last origin runs over both edges: columns 7 to 10 clamp to 8, and rows 3 to 5 clamp to
    // 4.
    for (const auto& c : {Case{0, 0}, Case{2, 1}, Case{7, 3}}) {
        const auto window = run("kernel_crop", source, 4, 3, {c.left, c.top});
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                ASSERT_EQ(texel(window, 4, x, y),
                    texel(pixels, ws, std::min(x + c.left, ws - 1), std::min(y + c.top, hs - 1)))
                    << "origin " << c.left << "," << c.top << " texel " << x << "," << y;
            }
        }
    }
}

} // namespace
} // namespace velgrane
