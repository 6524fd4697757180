/*
 * Checks the forward and inverse print-log cubes, the curves they are built from and the stream
 * space that refers to them. Grid values are read through entry, and values between grid points
 * through grey. The layout test ties the cubes to the curves exactly, which lets the later tests
 * look at one channel or at the curves alone. The last test runs both directions in sequence to
 * show that they undo each other.
 */
#include "state/print_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace velgrane {
namespace {

namespace pl = print_log;
constexpr std::uint32_t n = pl::lut_size;

// Returns the four floats of one grid point; the indices must be below n. With n at 65, a step in
// red moves 4 floats, in green 260 and in blue 16900.
const float* entry(const StreamSpace::LutParameters& lut, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return lut.data + (static_cast<std::size_t>(b) * n * n + static_cast<std::size_t>(g) * n + r) * 4;
}

// Reads the cube along its grey axis with linear interpolation between grid points, as a
// trilinear lookup does there.
float grey(const StreamSpace::LutParameters& lut, float x)
{
    const float p = std::clamp(x, 0.0f, 1.0f) * static_cast<float>(n - 1);
    // The cap at n - 2 keeps k + 1 inside the cube: x = 1 gives p = 64, k = 63 and t = 1, which
    // lands on the last point. For x = 0.5, p is 32 and t is 0, so grid point 32 is returned as it
    // is.
    const auto k = std::min(static_cast<std::uint32_t>(p), n - 2);
    const float t = p - static_cast<float>(k);
    const float a = entry(lut, k, k, k)[0];
    const float b = entry(lut, k + 1, k + 1, k + 1)[0];
    return a + (b - a) * t;
}

TEST(PrintLogTest, DescriptorsAndSpaceShareOneTablePerDirection)
{
    for (const auto* lut : {&pl::forward_lut(), &pl::inverse_lut()}) {
        EXPECT_TRUE(lut->enabled);
        EXPECT_EQ(lut->size, 65u);
        EXPECT_EQ(lut->channels, 4u);
        ASSERT_NE(lut->data, nullptr);
    }
    EXPECT_NE(pl::forward_lut().data, pl::inverse_lut().data);
    // Compares addresses: repeated calls must hand out the same descriptor.
    EXPECT_EQ(&pl::forward_lut(), &pl::forward_lut());

    const StreamSpace& space = pl::stream_space();
    EXPECT_EQ(space.id, "cineon_print_log");
    EXPECT_EQ(space.name, "Cineon Film Log");
    EXPECT_EQ(space.type, StreamSpaceType::ColorSpace);
    EXPECT_FALSE(space.expandable);
    EXPECT_TRUE(space.transform_func.is_identity);
    EXPECT_FALSE(space.transform_lut.is_identity);
    // Pointer equality shows that the space shares the table instead of carrying a copy.
    EXPECT_EQ(space.transform_lut.forward.data, pl::forward_lut().data);
    EXPECT_EQ(space.transform_lut.inverse.data, pl::inverse_lut().data);
}

// Red index fastest, each channel the curve of its own input, alpha 1 everywhere.
TEST(PrintLogTest, CubeLayoutIsSeparableRedFastest)
{
    const std::pair<const StreamSpace::LutParameters*, const std::array<float, n>*> tables[] = {
        {&pl::forward_lut(), &pl::forward_curve()}, {&pl::inverse_lut(), &pl::inverse_curve()}};
    for (const auto& [lut, curve] : tables) {
        for (std::uint32_t b = 0; b < n; ++b) {
            for (std::uint32_t g = 0; g < n; ++g) {
                for (std::uint32_t r = 0; r < n; ++r) {
                    const float* e = entry(*lut, r, g, b);
                    // Exact comparison, since the cube must hold the curve's own floats. ASSERT
                    // stops at the first mismatch instead of reporting up to 274625 grid points.
                    ASSERT_EQ(e[0], (*curve)[r]);
                    ASSERT_EQ(e[1], (*curve)[g]);
                    ASSERT_EQ(e[2], (*curve)[b]);
                    ASSERT_EQ(e[3], 1.0f);
                }
            }
        }
    }
}

TEST(PrintLogTest, ForwardRunsThroughTheGreyPointsBlackToBlackWhiteToWhite)
{
    const auto& lut = pl::forward_lut();
    // Grid index k stands for input k / 64, so these are inputs 0, 0.25, 0.5, 0.75 and 1. The
    // tolerance of 5e-5 is half a unit in the fourth decimal.
    const std::pair<std::uint32_t, float> points[] = {
        {0, 0.0f}, {16, 0.1218f}, {32, 0.4590f}, {48, 0.8404f}, {64, 1.0f}};
    for (const auto& [k, expected] : points) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(entry(lut, k, k, k)[c], expected, 5e-5f) << "grid " << k << " channel " << c;
        }
    }
    EXPECT_EQ(entry(lut, 0, 0, 0)[0], 0.0f);
    EXPECT_EQ(entry(lut, n - 1, n - 1, n - 1)[2], 1.0f);
}

TEST(PrintLogTest, InverseIsTheFilmLogCurve)
{
    const auto& lut = pl::inverse_lut();
    EXPECT_FLOAT_EQ(entry(lut, 0, 0, 0)[0], 0.092866f);
    EXPECT_FLOAT_EQ(entry(lut, 32, 32, 32)[1], 0.524926f);
    // Green and blue may stay at 0 because red depends only on its own index.
    EXPECT_FLOAT_EQ(entry(lut, 63, 0, 0)[0], 0.950362f);
    EXPECT_EQ(entry(lut, n - 1, n - 1, n - 1)[0], 1.0f);
}

TEST(PrintLogTest, CurvesAreMonotone)
{
    const auto& forward = pl::forward_curve();
    const auto& inverse = pl::inverse_curve();
    for (std::uint32_t k = 1; k < n; ++k) {
        EXPECT_LT(inverse[k - 1], inverse[k]) << k;
        EXPECT_LE(forward[k - 1], forward[k]) << k;
        // Flat only where inputs lie below the film-log black point.
        if (static_cast<float>(k - 1) / 64.0f > inverse[0]) {
            // The inverse curve starts near 0.092866, between 5/64 and 6/64, so a strict rise is
            // required from k = 7 on.
            EXPECT_LT(forward[k - 1], forward[k]) << k;
        }
    }
}

TEST(PrintLogTest, InverseOfForwardOnTheGreyAxis)
{
    const auto& forward = pl::forward_lut();
    const auto& inverse = pl::inverse_lut();
    const float black = pl::inverse_curve()[0];
    float worst_encode_decode = 0.0f;
    float worst_decode_encode = 0.0f;
    // Most of the 1001 samples fall between grid points, so the 2e-3 limit also has to cover
    // interpolation error.
    for (int k = 0; k <= 1000; ++k) {
        const float x = static_cast<float>(k) / 1000.0f;
        worst_encode_decode = std::max(worst_encode_decode, std::fabs(grey(forward, grey(inverse, x)) - x));
        // At or below the black point the forward direction flattens to 0 and the input cannot be
        // recovered, so that part is left out of this direction.
        if (x > black) {
            worst_decode_encode = std::max(worst_decode_encode, std::fabs(grey(inverse, grey(forward, x)) - x));
        }
    }
    EXPECT_LT(worst_encode_decode, 2e-3f);
    EXPECT_LT(worst_decode_encode, 2e-3f);
    // Below the black point every input decodes to black, and black encodes to the black point.
    EXPECT_EQ(grey(forward, black * 0.5f), 0.0f);
    // Going through 0 returns the black point, not the 0 that went in.
    EXPECT_FLOAT_EQ(grey(inverse, grey(forward, 0.0f)), black);
}

} // namespace
} // namespace velgrane
