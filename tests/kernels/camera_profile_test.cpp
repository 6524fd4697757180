// The camera profile kernel with a cube of known content bound in place of a profile's.

#include "kernels/camera_profile.h"
#include "tests/kernels/support/film_kernel_fixture.h"
#include "tests/kernels/support/profile_kernel_seam.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velgrane {
namespace {

TEST(CameraProfileKernel, LooksEachColourUpOnTexelCentresAndFoldsColoursOutsideTheCube)
{
    // Red reversed, green halved, blue kept: linear in the grid, so the trilinear read is exact.
    const auto lut = test::make_cube(9, [](float r, float g, float b) { return std::array<float, 3>{1.0f - r, 0.5f * g, b}; });
    CameraProfileKernel kernel(test::gpu_queue(), test::test_state(), nullptr, nullptr, true);
    test::ProfileKernelSeam::set_lut(kernel, lut);

    test::Image source = test::random_image(61);
    // 1.2 reads the cube at 0.8, -0.1 at 0.1.
    source.set(0, 0, {1.2f, -0.1f, 0.25f, 0.5f});
    source.set(1, 0, {-0.35f, 1.9f, 1.0f, 0.5f});
    const auto fold = [](float v) {
        const float m = std::fmod(std::fabs(v), 2.0f);
        return m > 1.0f ? 2.0f - m : m;
    };
    const auto expected = test::host_reference(source, [&](const test::Rgba& in, auto, auto) {
        return test::Rgba{1.0f - fold(in[0]), 0.5f * fold(in[1]), fold(in[2]), in[3]};
    });
    EXPECT_TRUE(test::images_near(test::run_film_kernel(kernel, source), expected, 2e-6f));
    EXPECT_TRUE(test::images_near(test::run_film_kernel_in_place(kernel, source), expected, 2e-6f));
    EXPECT_NEAR(test::run_film_kernel(kernel, source).at(0, 0)[0], 0.2f, 2e-6f);
}

TEST(CameraProfileKernel, WithoutAProfileTheFrameIsCopied)
{
    const test::Image source = test::random_image(62);
    State state = test::test_state();
    state.input.camera.profile.local_path = "no such camera.clut";
    CameraProfileKernel kernel(test::gpu_queue(), state, nullptr, nullptr, true);
    EXPECT_TRUE(test::images_near(test::run_film_kernel(kernel, source), source, 0.0f));
    kernel.update(test::test_state());
    EXPECT_TRUE(test::images_near(test::run_film_kernel(kernel, source, 32, 18), test::run_film_kernel(
        *std::make_shared<PassKernel>(test::gpu_queue(), nullptr, nullptr, true), source, 32, 18), 0.0f));
}

} // namespace
} // namespace velgrane
