// The device's own filtering of half and 1D images follows the OpenCL linear sampler.
#include "gpu/kernels/cuda/sampler.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Taps {
    int i0;
    int i1;
    float weight;
};

Taps taps(float s, int size)
{
    Taps t{};
    vlgr_linear_taps(s, size, &t.i0, &t.i1, &t.weight);
    return t;
}

TEST(CudaSampler, TapsAndWeightsOfTheMirroredLinearRead)
{
    struct Case {
        float s;
        int size;
        Taps expected;
    };
    const Case cases[] = {
        {0.25f, 4, {0, 1, 0.5f}},
        {0.5f, 4, {1, 2, 0.5f}},
        {0.375f, 4, {1, 2, 0.0f}},
        // Within half a texel of an edge both taps are the edge texel.
        {0.0f, 4, {0, 0, 0.5f}},
        {1.0f, 4, {3, 3, 0.5f}},
        // Outside [0, 1] the coordinate is mirrored.
        {-0.25f, 4, {0, 1, 0.5f}},
        {1.25f, 4, {2, 3, 0.5f}},
        {2.25f, 4, {0, 1, 0.5f}},
        {0.7f, 1, {0, 0, 0.2f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.s) + " of " + std::to_string(c.size));
        const Taps t = taps(c.s, c.size);
        EXPECT_EQ(t.i0, c.expected.i0);
        EXPECT_EQ(t.i1, c.expected.i1);
        EXPECT_NEAR(t.weight, c.expected.weight, 1e-6f);
    }
}

// Texel i of a ramp holds its own centre, (i + 0.5) / size: a linear read between the first and
// the last centre gives back its coordinate.
TEST(CudaSampler, ALinearReadOfARampGivesBackTheCoordinate)
{
    const int size = 65;
    for (int k = 0; k <= 640; ++k) {
        const float s = (0.5f + 64.0f * static_cast<float>(k) / 640.0f) / size;
        const Taps t = taps(s, size);
        const float v0 = (static_cast<float>(t.i0) + 0.5f) / size;
        const float v1 = (static_cast<float>(t.i1) + 0.5f) / size;
        EXPECT_NEAR(v0 + (v1 - v0) * t.weight, s, 1e-5f) << s;
    }
}

} // namespace
