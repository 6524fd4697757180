// The device grain library against host versions of its formulas, and its lane forms against
// its plain functions (through tests/kernels/grain_probe.cl, where the fast sine is the exact
// one, so the two forms meet the same sines).

#include "gpu/function.h"
#include "gpu/kernel.h"
#include "gpu/memory_holder.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velgrane {
namespace {

constexpr const char* probe_library = "tests/kernels/grain_probe.cl";

using Float4 = std::array<float, 4>;

// Blocks well below the runtime's largest: for a block of its largest size, a processor without
// 512-bit vectors gets a work-group function whose frame overflows the worker thread's stack
// with these kernels' private state.
constexpr CommandEncoder::Size line_block{64, 1, 1};
constexpr CommandEncoder::Size image_block{16, 16, 1};

// Runs a probe kernel over count items, items_per_work_item to a work item: the buffers bound
// in order, then the extra arguments, then the count; returns the output buffer of out_per_item
// floats per item.
template <typename Bind>
std::vector<float> run_probe(const char* kernel_name, std::uint32_t count, std::size_t out_per_item,
    const std::vector<std::vector<Float4>>& inputs, Bind bind_extra, std::uint32_t items_per_work_item = 1)
{
    const void* queue = test::gpu_queue();
    std::vector<std::shared_ptr<MemoryHolder>> buffers;
    for (const auto& input : inputs) {
        buffers.push_back(MemoryHolder::Make(queue, input.data(), input.size() * sizeof(Float4), 1));
    }
    auto out = MemoryHolder::Make(queue, nullptr, count * out_per_item * sizeof(float), 1);
    Function probe(queue, kernel_name, true, probe_library);
    probe.execute({count / items_per_work_item, 1, 1}, line_block, [&](CommandEncoder& encoder) {
        int index = 0;
        for (const auto& buffer : buffers) {
            encoder.set(buffer, index++);
        }
        index = bind_extra(encoder, index);
        encoder.set(out, index++);
        encoder.set(count, index);
    });
    std::vector<float> values(count * out_per_item);
    EXPECT_FALSE(out->get_contents(values.data(), values.size() * sizeof(float)));
    return values;
}

std::vector<float> run_probe(const char* kernel_name, const std::vector<Float4>& input, std::size_t out_per_item)
{
    return run_probe(kernel_name, static_cast<std::uint32_t>(input.size()), out_per_item, {input},
        [](CommandEncoder&, int index) { return index; });
}

// Host versions, written from the formulas.
std::uint32_t host_hash(std::uint32_t x)
{
    x += x << 10;
    x ^= x >> 6;
    x += x << 3;
    x ^= x >> 11;
    x += x << 15;
    return x;
}

float host_unit(std::uint32_t bits)
{
    return std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u) - 1.0f;
}

float host_random(const Float4& v)
{
    const auto b = [&](int i) { return std::bit_cast<std::uint32_t>(v[static_cast<std::size_t>(i)]); };
    return host_unit(host_hash(b(0) ^ host_hash(b(1)) ^ host_hash(b(2)) ^ host_hash(b(3))));
}

float host_fract(float x) { return x - std::floor(x); }

Float4 host_grad4(float j, const Float4& ip)
{
    Float4 p{};
    for (std::size_t i = 0; i < 3; ++i) {
        p[i] = std::floor(host_fract(j * ip[i]) * 7.0f) * ip[2] - 1.0f;
    }
    p[3] = 1.5f - (std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2]));
    return p;
}

// Inputs spread over the values the kernels meet: positions in [0, 2), timers in [0, 1).
std::vector<Float4> inputs(std::size_t count, std::uint32_t seed)
{
    const std::vector<float> values = test::random_pixels(count, seed);
    std::vector<Float4> result(count);
    for (std::size_t i = 0; i < count; ++i) {
        result[i] = {2.0f * values[4 * i], 2.0f * values[4 * i + 1], values[4 * i + 2], values[4 * i + 3]};
    }
    return result;
}

TEST(GrainLibrary, HashRandomGrad4FadeAndOpacityAgreeWithTheFormulas)
{
    std::vector<Float4> in = inputs(256, 7);
    in[0] = {0.0f, 0.0f, 0.0f, 0.0f};
    in[1] = {1.0f, 0.5f, -3.25f, 0.75f};
    const std::vector<float> out = run_probe("kernel_probe_grain_scalars", in, 12);
    for (std::size_t i = 0; i < in.size(); ++i) {
        SCOPED_TRACE(i);
        const float* o = &out[12 * i];
        EXPECT_EQ(std::bit_cast<std::uint32_t>(o[0]), host_hash(std::bit_cast<std::uint32_t>(in[i][0])));
        EXPECT_EQ(o[1], host_random(in[i]));
        EXPECT_GE(o[1], 0.0f);
        EXPECT_LT(o[1], 1.0f);
        const Float4 g = host_grad4(0.5f, in[i]);
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_NEAR(o[2 + c], g[c], 1e-6f);
        }
        const float t = in[i][0];
        EXPECT_NEAR(o[10], t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f), 1e-5f);
        const float d = (in[i][0] - in[i][1]) / 0.2f;
        EXPECT_NEAR(o[11], std::exp(-0.5f * d * d), 1e-6f);
    }
}

// snoise returns grad4 of one splatted value: x, y and z are always equal, which is why the
// generator rotates its three channels alike.
TEST(GrainLibrary, SnoiseHasEqualComponents)
{
    const std::vector<Float4> in = inputs(512, 11);
    const std::vector<float> out = run_probe("kernel_probe_grain_scalars", in, 12);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float* o = &out[12 * i];
        EXPECT_EQ(o[6], o[7]);
        EXPECT_EQ(o[6], o[8]);
        EXPECT_GE(o[6], -1.0f);
        EXPECT_LT(o[6], 6.0f);
    }
}

TEST(GrainLibrary, RnmComponentsLieInTheUnitRangeAndSpreadEvenly)
{
    const std::vector<Float4> in = inputs(4096, 13);
    const std::vector<float> out = run_probe("kernel_probe_grain_rnm", in, 6);
    std::array<double, 4> sum{};
    std::array<double, 4> square{};
    for (std::size_t i = 0; i < in.size(); ++i) {
        for (std::size_t c = 0; c < 4; ++c) {
            const float v = out[6 * i + c];
            ASSERT_GE(v, -1.0f);
            ASSERT_LT(v, 1.0f);
            sum[c] += v;
            square[c] += double(v) * v;
        }
    }
    // Uniform on [-1, 1): mean 0, mean square 1/3.
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_NEAR(sum[c] / in.size(), 0.0, 0.04) << c;
        EXPECT_NEAR(square[c] / in.size(), 1.0 / 3.0, 0.03) << c;
    }
}

TEST(GrainLibrary, CoordRotAgreesWithTheFormula)
{
    const std::vector<Float4> in = inputs(256, 17);
    const std::vector<float> out = run_probe("kernel_probe_grain_rnm", in, 6);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const double aspect = 1.6 / 0.9;
        const double u = 2.0 * in[i][0] - 1.0;
        const double v = 2.0 * in[i][1] - 1.0;
        const double a = in[i][2];
        const double x = u * aspect * std::cos(a) - v * std::sin(a);
        const double y = v * std::cos(a) + u * aspect * std::sin(a);
        EXPECT_NEAR(out[6 * i + 4], x / aspect * 0.5 + 0.5, 2e-6) << i;
        EXPECT_NEAR(out[6 * i + 5], y * 0.5 + 0.5, 2e-6) << i;
    }
}

TEST(GrainLibrary, BlendOverlayMultipliesUpToHalfScreensAboveAndHalfIsNeutral)
{
    std::vector<Float4> in;
    for (float base : {0.0f, 0.1f, 0.3f, 0.5f, 0.5001f, 0.7f, 0.95f, 1.0f}) {
        for (float blend : {0.0f, 0.2f, 0.5f, 0.8f, 1.0f}) {
            in.push_back({base, blend, 0.0f, 0.0f});
        }
    }
    in.push_back({-0.2f, 0.9f, 0.0f, 0.0f});
    in.push_back({1.3f, 0.1f, 0.0f, 0.0f});
    const std::vector<float> out = run_probe("kernel_probe_grain_overlay", in, 1);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float base = in[i][0];
        const float blend = in[i][1];
        const float expected = base <= 0.5f ? 2.0f * base * blend : 1.0f - 2.0f * (1.0f - base) * (1.0f - blend);
        EXPECT_NEAR(out[i], std::clamp(expected, 0.0f, 1.0f), 1e-6f) << base << " " << blend;
        if (blend == 0.5f && base >= 0.0f && base <= 1.0f) {
            EXPECT_NEAR(out[i], base, 1e-6f) << "neutral point at base " << base;
        }
    }
}

// The generator's and scan grain's four noises as lanes against four plain pnoise3D calls,
// for whole-number planes z and noise-sized positions, at the default cluster size's unit.
TEST(GrainLibrary, NoiseLanesComputeThePlainNoise)
{
    constexpr std::uint32_t count = 2048;
    std::vector<Float4> px(count);
    std::vector<Float4> py(count);
    std::vector<Float4> timers(count);
    const std::vector<float> values = test::random_pixels(3 * count, 23);
    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::size_t k = 0; k < 4; ++k) {
            px[i][k] = 3000.0f * values[12 * i + k];
            py[i][k] = 2000.0f * values[12 * i + 4 + k];
            timers[i][k] = values[12 * i + 8 + k];
        }
    }
    const float unit = 1.0f / 256.0f / 1.6f;
    const Float4 z{0.0f, 1.0f, 1.0f, 2.0f};
    {
        const char* probe = "kernel_probe_grain_noise";
        const std::vector<float> out = run_probe(probe, count, 8, {px, py, timers},
            [&](CommandEncoder& encoder, int index) {
                encoder.set(math::float4{z[0], z[1], z[2], z[3]}, index++);
                encoder.set(unit, index++);
                return index;
            });
        std::size_t close = 0;
        double spread = 0.0;
        for (std::uint32_t i = 0; i < count; ++i) {
            for (std::size_t k = 0; k < 4; ++k) {
                const float plain = out[8 * i + k];
                const float lanes = out[8 * i + 4 + k];
                ASSERT_TRUE(std::isfinite(plain) && std::isfinite(lanes));
                close += std::fabs(plain - lanes) <= 1e-4f;
                spread += double(plain) * plain;
            }
        }
        // Both forms meet the same sines; a last-bit difference in a lane's arithmetic changes
        // a permutation value now and then, so a rare noise differs.
        EXPECT_GE(close, 4 * count * 99 / 100);
        EXPECT_GT(spread / (4.0 * count), 0.05) << "the noise is flat";
    }
}

// The texel lanes of the generator (sixteen positions of a row in the lanes of one vector)
// against the plain functions: the four noises, the seed's rotation factor and the rotation.
TEST(GrainLibrary, TexelLanesComputeThePlainFunctions)
{
    constexpr std::uint32_t count = 2048;
    std::vector<Float4> px(count);
    std::vector<Float4> py(count);
    std::vector<Float4> timers(count);
    const std::vector<float> values = test::random_pixels(count, 29);
    for (std::uint32_t i = 0; i < count; ++i) {
        px[i] = {3000.0f * values[4 * i], 0.0f, 0.0f, 0.0f};
        py[i] = {2000.0f * values[4 * i + 1], 0.0f, 0.0f, 0.0f};
        timers[i] = {values[4 * i + 2], values[4 * i + 2] / 2.0f, 0.0f, 0.0f};
    }
    const float unit = 1.0f / 256.0f / 1.6f;
    const std::vector<float> out = run_probe("kernel_probe_grain_texels", count, 14, {px, py, timers},
        [&](CommandEncoder& encoder, int index) {
            encoder.set(math::float4{0.0f, 1.0f, 1.0f, 2.0f}, index++);
            encoder.set(unit, index++);
            return index;
        },
        16);
    std::size_t close_noise = 0;
    std::size_t equal_seed = 0;
    double spread = 0.0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const float* o = &out[14 * i];
        for (std::size_t k = 0; k < 4; ++k) {
            ASSERT_TRUE(std::isfinite(o[k]) && std::isfinite(o[4 + k]));
            close_noise += std::fabs(o[k] - o[4 + k]) <= 1e-4f;
            spread += double(o[k]) * o[k];
        }
        equal_seed += o[8] == o[9];
        EXPECT_NEAR(o[10], o[12], 1e-5f) << i;
        EXPECT_NEAR(o[11], o[13], 1e-5f) << i;
    }
    // Both forms meet the same sines; a last-bit difference in a lane's arithmetic changes a
    // permutation value now and then, so a rare noise differs.
    EXPECT_GE(close_noise, 4 * count * 99 / 100);
    EXPECT_GT(spread / (4.0 * count), 0.05) << "the noise is flat";
    EXPECT_GE(equal_seed, count * 99 / 100) << equal_seed << " of " << count;
}

// The resampler's power and opacities on lanes against std::pow and std::exp: colours from 0 to
// far above 1 and the opacity's three centres; at or below 0 (and below the least normal
// float) the power is 0, which the overlay gives from pow's 0 or NaN alike.
TEST(GrainLibrary, TheBlendsLanePowerAndOpacityAgreeWithTheFormulas)
{
    constexpr std::uint32_t per_centre = 4096;
    std::vector<Float4> in;
    for (const float mu : {0.0f, 0.5f, 1.0f}) {
        for (std::uint32_t i = 0; i < per_centre; ++i) {
            // Logarithmically from 1e-6 to about 40, then a few plain values.
            const float x = i < per_centre - 16 ? 1e-6f * std::pow(10.0f, 7.6f * float(i) / float(per_centre))
                                                 : std::array<float, 16>{0.0f, -0.5f, -1e-30f, 1e-39f, 1e-30f, 0.5f,
                                                       1.0f, 2.0f, 0.70710678f, 0.70710677f, 1.41421354f,
                                                       1.41421366f, 0.9999999f, 1.0000001f, 65504.0f, 0.25f}[i % 16];
            in.push_back({x, mu, 0.0f, 0.0f});
        }
    }
    const std::vector<float> out = run_probe("kernel_probe_grain_blend_texels", std::uint32_t(in.size()), 2, {in},
        [](CommandEncoder&, int index) { return index; }, 16);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const double x = in[i][0];
        const double power = x < 1.17549435e-38 ? 0.0 : std::pow(x, 0.8);
        EXPECT_NEAR(out[2 * i], power, 2e-6 * power + 1e-30) << "pow " << x;
        // The exponent rounded as the device's float arithmetic rounds it.
        const float d = (in[i][0] - in[i][1]) / 0.2f;
        const double opacity = std::exp(double(-0.5f * d * d));
        EXPECT_NEAR(out[2 * i + 1], opacity, 1e-6 * opacity + 1e-9) << "opacity " << x << " at " << in[i][1];
    }
}

// The generator reads each frame texel of a run's two rows once and mixes them per lane: the
// lumas equal those of sampled_color per texel, for canvases larger than the frame (the shared
// rows), as large, smaller (too wide a span: the reads per texel), a run cut short at the row's
// end, and one row or column of frame.
TEST(GrainLibrary, TheRunsSharedReadsGiveTheLumaOfEachTexelsBilinearSample)
{
    const void* queue = test::gpu_queue();
    struct Case {
        std::uint32_t frame_width, frame_height, canvas_width, canvas_height;
    };
    for (const Case c : {Case{48, 27, 96, 54}, Case{48, 27, 251, 40}, Case{48, 27, 67, 31}, Case{48, 27, 48, 27},
             Case{48, 27, 20, 12}, Case{48, 1, 96, 3}, Case{1, 27, 40, 54}}) {
        SCOPED_TRACE(testing::Message() << c.frame_width << "x" << c.frame_height << " under " << c.canvas_width
                                        << "x" << c.canvas_height);
        auto source = test::make_image(queue, c.frame_width, c.frame_height,
            test::random_pixels(std::size_t{c.frame_width} * c.frame_height, 83));
        const std::size_t texels = std::size_t{c.canvas_width} * c.canvas_height;
        auto out = MemoryHolder::Make(queue, nullptr, 2 * texels * sizeof(float), 1);
        Kernel probe(queue, "kernel_probe_grain_run_luma", {}, {}, true, probe_library);
        probe.set_setup_callback([&](CommandEncoder& encoder) {
            encoder.set(source, 0);
            encoder.set(math::int2{std::int32_t(c.canvas_width), std::int32_t(c.canvas_height)}, 1);
            encoder.set(out, 2);
            return CommandEncoder::Size{(c.canvas_width + 15) / 16, c.canvas_height, 1};
        });
        probe.process();
        std::vector<float> luma(2 * texels);
        ASSERT_FALSE(out->get_contents(luma.data(), luma.size() * sizeof(float)));
        for (std::size_t i = 0; i < texels; ++i) {
            ASSERT_FLOAT_EQ(luma[2 * i], luma[2 * i + 1])
                << "texel " << i % c.canvas_width << "," << i / c.canvas_width;
        }
    }
}

// The library's generator (lanes, the seed form, the shared rotation; here with the exact sine)
// against the generator as the formulas read, on one frame with one timer, clustered as the
// film grain runs it and unclustered with three rotations.
TEST(GrainLibrary, GeneratorComputesTheFormulasAsTheyRead)
{
    const void* queue = test::gpu_queue();
    const std::vector<float> frame = test::random_pixels(48 * 27, 61);
    auto source = test::make_image(queue, 48, 27, frame);
    for (const bool clustered : {true, false}) {
        SCOPED_TRACE(clustered);
        std::vector<std::vector<float>> canvases;
        for (const char* name : {"kernel_film_grain_generator", "kernel_film_grain_generator_reference"}) {
            auto canvas = test::make_image(queue, 96, 54, std::vector<float>(96 * 54 * 4, -1.0f));
            Function generator(queue, name, true, probe_library);
            generator.execute(size_of(canvas), image_block, [&](CommandEncoder& encoder) {
                encoder.set_from(0, source, canvas, clustered, 1.6f, 1.2f, true, 0.7f, 0.8f, 0.375f);
            });
            canvases.push_back(test::read_image(*canvas));
        }
        std::size_t close = 0;
        for (std::size_t i = 0; i < canvases[0].size(); ++i) {
            close += std::fabs(canvases[0][i] - canvases[1][i]) <= 2e-3f;
        }
        // The seed's mix and the rotation's cosine (the sine a quarter turn on) may round
        // differently in their last bit, which moves a texel's noise now and then.
        EXPECT_GE(close, canvases[0].size() * 95 / 100) << close << " of " << canvases[0].size();
    }
}

} // namespace
} // namespace velgrane
