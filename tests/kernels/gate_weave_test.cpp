// The gate weave against a host version of its mapping: positions at texel centres, the
// aspect-correct rotation about the centre, the scale of the sampling position and the shift in
// fractions of the frame, read bilinearly; positions outside the input are transparent black.

#include "kernels/gate_weave.h"
#include "tests/kernels/support/film_kernel_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace velgrane {
namespace {

using test::Image;
using test::Rgba;

// A normalised linear read as the device's sampler does it inside [0, 1]: texel centres at
// (i + 0.5) / size, edges clamped.
Rgba bilinear(const Image& image, float px, float py)
{
    const float u = px * static_cast<float>(image.width) - 0.5f;
    const float v = py * static_cast<float>(image.height) - 0.5f;
    const float fu = std::floor(u);
    const float fv = std::floor(v);
    const float a = u - fu;
    const float b = v - fv;
    auto at = [&](float x, float y) {
        const auto cx = static_cast<std::uint64_t>(std::clamp(x, 0.0f, float(image.width - 1)));
        const auto cy = static_cast<std::uint64_t>(std::clamp(y, 0.0f, float(image.height - 1)));
        return image.at(cx, cy);
    };
    Rgba out{};
    for (int c = 0; c < 4; ++c) {
        const float top = at(fu, fv)[c] * (1 - a) + at(fu + 1, fv)[c] * a;
        const float bottom = at(fu, fv + 1)[c] * (1 - a) + at(fu + 1, fv + 1)[c] * a;
        out[c] = top * (1 - b) + bottom * b;
    }
    return out;
}

Image host_weave(const Image& source, const states::GateWeave& g)
{
    return test::host_reference(source, [&](const Rgba&, std::uint64_t x, std::uint64_t y) {
        const float w = float(source.width);
        const float h = float(source.height);
        const float aspect = w / h;
        float u = (float(x) + 0.5f) / w - 0.5f;
        float v = ((float(y) + 0.5f) / h - 0.5f) / aspect;
        u *= g.scale;
        v *= g.scale;
        const float ru = std::cos(g.angle) * u + std::sin(g.angle) * v;
        const float rv = -std::sin(g.angle) * u + std::cos(g.angle) * v;
        const float px = ru + g.translate_x + 0.5f;
        const float py = rv * aspect + g.translate_y + 0.5f;
        if (px < 0.0f || px > 1.0f || py < 0.0f || py > 1.0f) {
            return Rgba{0.0f, 0.0f, 0.0f, 0.0f};
        }
        return bilinear(source, px, py);
    });
}

State weave_state(float scale, float x, float y, float angle)
{
    State state = test::test_state();
    state.gate_weave.include = true;
    state.gate_weave.enabled = true;
    state.gate_weave.scale = scale;
    state.gate_weave.translate_x = x;
    state.gate_weave.translate_y = y;
    state.gate_weave.angle = angle;
    return state;
}

TEST(GateWeave, DefaultStateGivesTheSourceBackExactly)
{
    const Image source = test::random_image(31);
    auto kernel = test::make_film_kernel<GateWeaveKernel>(weave_state(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(test::images_near(test::run_film_kernel(*kernel, source), source, 0.0f));
    EXPECT_TRUE(test::images_near(test::run_film_kernel_in_place(*kernel, source), source, 0.0f));
}

// On a frame 80 wide a tenth is 8 texels: the output shows the input 8 texels to its right,
// and the rightmost 8 columns, whose positions fall beyond the input, are cleared (the
// destination starts filled with -1).
TEST(GateWeave, TranslateByATenthMovesThePictureAndClearsTheUncoveredTenth)
{
    const Image source = test::random_image(32, 80, 36);
    auto kernel = test::make_film_kernel<GateWeaveKernel>(weave_state(1.0f, 0.1f, 0.0f, 0.0f));
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "separate destination");
        const Image out = in_place ? test::run_film_kernel_in_place(*kernel, source)
                                   : test::run_film_kernel(*kernel, source);
        Image expected = source;
        for (std::uint64_t y = 0; y < source.height; ++y) {
            for (std::uint64_t x = 0; x < source.width; ++x) {
                expected.set(x, y, x < 72 ? source.at(x + 8, y) : Rgba{0.0f, 0.0f, 0.0f, 0.0f});
            }
        }
        EXPECT_TRUE(test::images_near(out, expected, 1e-4f));
    }
}

TEST(GateWeave, MatchesTheMappingOverItsSettings)
{
    struct Case {
        std::string name;
        float scale, x, y, angle;
    };
    const std::vector<Case> cases = {
        {"shift down", 1.0f, 0.0f, 0.25f, 0.0f},
        {"shift left and up", 1.0f, -0.15f, -0.1f, 0.0f},
        {"shrink", 1.3f, 0.0f, 0.0f, 0.0f},
        {"grow", 0.7f, 0.0f, 0.0f, 0.0f},
        {"turn", 1.0f, 0.0f, 0.0f, 0.2f},
        {"turn back, grown and shifted", 0.8f, 0.05f, -0.03f, -0.35f},
    };
    const Image source = test::random_image(33);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto kernel = test::make_film_kernel<GateWeaveKernel>(weave_state(c.scale, c.x, c.y, c.angle));
        const Image out = test::run_film_kernel(*kernel, source);
        const states::GateWeave g = weave_state(c.scale, c.x, c.y, c.angle).gate_weave;
        EXPECT_TRUE(test::images_near(out, host_weave(source, g), 2e-3f));
        EXPECT_TRUE(test::images_near(test::run_film_kernel_in_place(*kernel, source), out, 0.0f));
    }
}

// A source of another size is copied to the destination's size first: at scale 1 with no
// shift the result is the plain resampled copy.
TEST(GateWeave, SourceOfAnotherSizeIsResampledFirst)
{
    const Image source = test::random_image(34, 32, 18);
    auto weave = test::make_film_kernel<GateWeaveKernel>(weave_state(1.0f, 0.0f, 0.0f, 0.0f));
    PassKernel copy(test::gpu_queue(), nullptr, nullptr, true, "");
    EXPECT_TRUE(test::images_near(test::run_film_kernel(*weave, source, 64, 36),
        test::run_film_kernel(copy, source, 64, 36), 0.0f));
}

} // namespace
} // namespace velgrane
