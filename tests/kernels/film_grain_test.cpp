// Film grain on PoCL with a 96 x 54 canvas over a 48 x 27 frame. The grain's bits depend on the
// device's sine and on a random timer, so the whole pass is checked by its statistics; the
// resampler, called directly with fixed textures, is checked value for value.

#include "gpu/kernel.h"
#include "gpu/texture_holder.h"
#include "gpu/texture_pool.h"
#include "kernels/film_grain.h"
#include "state/value_types.h"
#include "tests/kernels/support/film_kernel_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velgrane {
namespace {

constexpr std::uint64_t width = 48;
constexpr std::uint64_t height = 27;

State grain_state()
{
    State state = test::test_state();
    state.grain_options.canvas_size = {96.0f, 54.0f};
    return state;
}

test::Image run(const State& state, const test::Image& source)
{
    auto kernel = test::make_film_kernel<FilmGrainKernel>(state);
    return test::run_film_kernel(*kernel, source);
}

double mean_rgb(const test::Image& image)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < image.rgba.size(); ++i) {
        if (i % 4 != 3) {
            sum += image.rgba[i];
        }
    }
    return sum / (3.0 * image.width * image.height);
}

double deviation_rgb(const test::Image& image)
{
    const double mean = mean_rgb(image);
    double sum = 0.0;
    for (std::size_t i = 0; i < image.rgba.size(); ++i) {
        if (i % 4 != 3) {
            sum += (image.rgba[i] - mean) * (image.rgba[i] - mean);
        }
    }
    return std::sqrt(sum / (3.0 * image.width * image.height));
}

TEST(FilmGrain, OutputStaysInTheUnitRangeWithAlphaHalfOverTheInputs)
{
    const test::Image source = test::random_image(31, width, height);
    const test::Image out = run(grain_state(), source);
    ASSERT_TRUE(test::all_finite(out));
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t x = 0; x < width; ++x) {
            const test::Rgba o = out.at(x, y);
            for (float c : o) {
                ASSERT_GE(c, 0.0f) << x << "," << y;
                ASSERT_LE(c, 1.0f) << x << "," << y;
            }
            EXPECT_NEAR(o[3], 0.5f + 0.5f * source.at(x, y)[3], 1e-6f) << x << "," << y;
        }
    }
}

TEST(FilmGrain, MidGreyKeepsItsMeanUnderVisibleGrain)
{
    const test::Image source = test::uniform_image({0.5f, 0.5f, 0.5f, 1.0f}, width, height);
    for (const bool colored : {true, false}) {
        State state = grain_state();
        state.grain_options.is_colored = colored;
        const test::Image out = run(state, source);
        EXPECT_NEAR(mean_rgb(out), 0.5, 0.05) << colored;
        EXPECT_GT(deviation_rgb(out), 0.01) << "no grain, coloured " << colored;
    }
}

TEST(FilmGrain, TwoRunsDiffer)
{
    const test::Image source = test::uniform_image({0.5f, 0.5f, 0.5f, 1.0f}, width, height);
    const test::Image first = run(grain_state(), source);
    const test::Image second = run(grain_state(), source);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < first.rgba.size(); ++i) {
        differ += first.rgba[i] != second.rgba[i];
    }
    EXPECT_GT(differ, first.rgba.size() / 4);
}

TEST(FilmGrain, WithoutSourceOrDestinationNothingIsWritten)
{
    auto kernel = test::make_film_kernel<FilmGrainKernel>(grain_state());
    auto destination = test::make_image(test::gpu_queue(), width, height,
        std::vector<float>(width * height * 4, 0.25f));
    kernel->set_destination(destination);
    kernel->process();
    const std::vector<float> values = test::read_image(*destination);
    EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](float v) { return v == 0.25f; }));
}

// The grain texture comes from the pool at the canvas size and goes back to it: the next run
// reuses it instead of making another.
TEST(FilmGrain, GrainTextureIsTheCanvasSizeAndComesFromThePool)
{
    TexturePool& pool = TexturePool::instance();
    const void* queue = test::gpu_queue();
    pool.clear(queue);
    const test::Image source = test::random_image(5, width, height);
    run(grain_state(), source);
    const TexturePool::Usage after_first = pool.usage(queue);
    EXPECT_EQ(after_first.lent_textures, 0u);
    EXPECT_EQ(after_first.idle_textures, 1u);
    // Beside the grain texture, the pre-blur's rows buffer (four floats a pixel) when it took one.
    EXPECT_LE(after_first.idle_buffers, 1u);
    EXPECT_EQ(after_first.idle_bytes, 96u * 54u * 4u * 2u + after_first.idle_buffers * width * height * 16u);
    run(grain_state(), source);
    const TexturePool::Usage after_second = pool.usage(queue);
    EXPECT_EQ(after_second.made, after_first.made);
    EXPECT_EQ(after_second.reused, after_first.reused + 1 + after_first.idle_buffers);
}

// A strong optical-resolution blur takes the checker's contrast away before the grain: what the
// resampler reads is the softened frame.
TEST(FilmGrain, ThePreBlurSoftensWhatTheGrainIsLaidOn)
{
    test::Image checker = test::uniform_image({0.2f, 0.2f, 0.2f, 1.0f}, width, height);
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t x = 0; x < width; ++x) {
            if ((x + y) % 2 == 0) {
                checker.set(x, y, {0.8f, 0.8f, 0.8f, 1.0f});
            }
        }
    }
    auto neighbour_difference = [&](const test::Image& image) {
        double sum = 0.0;
        for (std::uint64_t y = 0; y < height; ++y) {
            for (std::uint64_t x = 0; x + 1 < width; ++x) {
                sum += std::fabs(image.at(x + 1, y)[0] - image.at(x, y)[0]);
            }
        }
        return sum / double((width - 1) * height);
    };
    State sharp = grain_state();
    sharp.grain_options.resolution_factor.value = 110.0f;
    State soft = grain_state();
    soft.grain_options.resolution_factor.value = 0.0f;
    for (const int type : {0, 1}) {
        sharp.grain_options.resolution_type = type;
        soft.grain_options.resolution_type = type;
        const double unblurred = neighbour_difference(run(sharp, checker));
        const double blurred = neighbour_difference(run(soft, checker));
        EXPECT_GT(unblurred, 0.2) << type;
        EXPECT_LT(blurred, 0.5 * unblurred) << type;
    }
}

// kernel_film_grain_generator called directly with a fixed timer.
struct GeneratorCall {
    float luma = 0.0f;
    float cluster_size = 1.6f;
    float color = 1.0f;
    float timer = 0.375f;
};

test::Image run_generator(const GeneratorCall& call)
{
    const void* queue = test::gpu_queue();
    const test::Image frame = test::uniform_image({call.luma, call.luma, call.luma, 1.0f}, width, height);
    auto source = test::make_image(queue, width, height, frame.rgba);
    auto canvas = test::make_image(queue, 96, 54, std::vector<float>(96 * 54 * 4, -1.0f), TextureDesc::rgba16float);
    Kernel generator(queue, "kernel_film_grain_generator", source, canvas, true);
    generator.set_setup_callback([&](CommandEncoder& encoder) {
        encoder.set_from(2, true, call.cluster_size, 1.0f, true, call.color, 1.0f, call.timer);
        return CommandEncoder::Size{};
    });
    generator.process();
    return test::Image{96, 54, test::read_image(*canvas)};
}

// The first channel mixes two noises by the frame's luma; with colour separation 1 the other
// two are noises of their own, which the luma does not touch; with 0 all three are the first.
TEST(FilmGrainGenerator, LumaPicksTheFirstChannelsNoiseAndColourSeparatesTheOthers)
{
    GeneratorCall dark;
    GeneratorCall bright = dark;
    bright.luma = 1.0f;
    const test::Image a = run_generator(dark);
    const test::Image b = run_generator(bright);
    std::size_t red_differs = 0;
    for (std::uint64_t y = 0; y < 54; ++y) {
        for (std::uint64_t x = 0; x < 96; ++x) {
            red_differs += a.at(x, y)[0] != b.at(x, y)[0];
            // mix(g, n, 1) is n up to the rounding of g + (n - g), seen through half floats.
            ASSERT_NEAR(a.at(x, y)[1], b.at(x, y)[1], 2e-3f) << x << "," << y;
            ASSERT_NEAR(a.at(x, y)[2], b.at(x, y)[2], 2e-3f) << x << "," << y;
            ASSERT_EQ(a.at(x, y)[3], 1.0f);
        }
    }
    EXPECT_GT(red_differs, 96u * 54u / 2);

    GeneratorCall grey = dark;
    grey.color = 0.0f;
    const test::Image g = run_generator(grey);
    for (std::uint64_t y = 0; y < 54; ++y) {
        for (std::uint64_t x = 0; x < 96; ++x) {
            ASSERT_EQ(g.at(x, y)[0], a.at(x, y)[0]);
            ASSERT_EQ(g.at(x, y)[1], g.at(x, y)[0]);
            ASSERT_EQ(g.at(x, y)[2], g.at(x, y)[0]);
        }
    }
}

// Noise around 0 lifted to 0.5. Each texel's coordinates are turned by an angle hashed from
// its position, so neighbouring texels are unrelated whatever the cluster size.
TEST(FilmGrainGenerator, GrainCentresOnHalf)
{
    for (const float cluster_size : {1.6f, 4.0f}) {
        GeneratorCall call;
        call.cluster_size = cluster_size;
        call.luma = 0.4f;
        const test::Image canvas = run_generator(call);
        ASSERT_TRUE(test::all_finite(canvas));
        EXPECT_NEAR(mean_rgb(canvas), 0.5, 0.05) << cluster_size;
        EXPECT_GT(deviation_rgb(canvas), 0.1) << cluster_size;
    }
}

// kernel_film_grain_resampler called directly: the frame, a grain canvas, the strengths and
// the overscan mask.
struct ResamplerCall {
    test::Image frame;
    test::Image grain;
    test::Image mask;
    float scale = 1.0f;
    float amount = 0.5f;
    float shadows = 0.0f;
    float midtones = 0.8f;
    float highlights = 0.0f;
};

test::Image run_resampler(const ResamplerCall& call)
{
    const void* queue = test::gpu_queue();
    auto frame = test::make_image(queue, call.frame.width, call.frame.height, call.frame.rgba);
    auto grain = test::make_image(queue, call.grain.width, call.grain.height, call.grain.rgba,
        TextureDesc::rgba16float);
    auto mask = test::make_image(queue, call.mask.width, call.mask.height, call.mask.rgba);
    auto out = test::make_image(queue, call.frame.width, call.frame.height,
        std::vector<float>(call.frame.rgba.size(), -1.0f));
    Kernel resampler(queue, "kernel_film_grain_resampler", frame, out, true);
    // One work item per run of sixteen texels of a row, as the pass launches it.
    resampler.set_setup_callback([&](CommandEncoder& encoder) {
        encoder.set_from(2, grain, call.scale, call.amount, call.shadows, call.midtones,
            call.highlights, mask);
        return CommandEncoder::Size{(call.frame.width + 15) / 16, call.frame.height, 1};
    });
    resampler.process();
    return test::Image{call.frame.width, call.frame.height, test::read_image(*out)};
}

float luma(const test::Rgba& c) { return 0.2125f * c[0] + 0.7154f * c[1] + 0.0721f * c[2]; }

float overlay(float base, float blend)
{
    const float v = base <= 0.5f ? 2.0f * base * blend : 1.0f - 2.0f * (1.0f - base) * (1.0f - blend);
    return std::clamp(v, 0.0f, 1.0f);
}

float opacity(float l, float mu) { return std::exp(-0.5f * ((l - mu) / 0.2f) * ((l - mu) / 0.2f)); }

// The resampler's formula on the host: the 3 x 3 mean of the canvas at the pixel's cell, the
// mask, the three tonal zones and the half-opaque composite.
test::Image host_resampler(const ResamplerCall& call)
{
    const auto gw = static_cast<std::int64_t>(call.grain.width);
    const auto gh = static_cast<std::int64_t>(call.grain.height);
    const bool masked = call.mask.width > 1 && call.mask.height > 1;
    return test::host_reference(call.frame, [&](const test::Rgba& in, std::uint64_t x, std::uint64_t y) {
        const float u = float(x) / float(call.frame.width - 1);
        const float v = float(y) / float(call.frame.height - 1);
        const auto cx = static_cast<std::int64_t>(u * (float(gw) / call.scale));
        const auto cy = static_cast<std::int64_t>(v * (float(gh) / call.scale));
        std::array<float, 3> g{};
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
                const test::Rgba t = call.grain.at(std::uint64_t(std::clamp(cx + dx, std::int64_t{0}, gw - 1)),
                    std::uint64_t(std::clamp(cy + dy, std::int64_t{0}, gh - 1)));
                for (std::size_t c = 0; c < 3; ++c) {
                    g[c] += t[c] / 9.0f;
                }
            }
        }
        float hm = 1.0f;
        if (masked) {
            const test::Rgba m = call.mask.at(x, y);
            for (std::size_t c = 0; c < 3; ++c) {
                g[c] *= m[c];
            }
            hm = luma(m);
        }
        const float l = luma(in);
        const float so = opacity(l, 0.0f);
        const float mo = opacity(l, 0.5f);
        const float ho = opacity(l, 1.0f) * hm;
        const float a = 0.5f + 0.5f * in[3];
        test::Rgba result{};
        for (std::size_t c = 0; c < 3; ++c) {
            float rgb = in[c];
            rgb += (overlay(std::pow(rgb, 0.8f), g[c]) - rgb) * call.shadows * call.amount * so * 2.0f;
            rgb += (overlay(rgb, g[c]) - rgb) * call.midtones * call.amount * mo;
            rgb += (overlay(rgb - 0.2f, g[c]) - rgb) * call.highlights * call.amount * ho * 2.0f;
            result[c] = std::clamp((0.5f * rgb + 0.5f * in[3] * in[c]) / a, 0.0f, 1.0f);
        }
        result[3] = std::clamp(a, 0.0f, 1.0f);
        return result;
    });
}

test::Image opaque_random(std::uint32_t seed)
{
    test::Image image = test::random_image(seed, width, height);
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) {
        image.rgba[i] = 1.0f;
    }
    return image;
}

// Grain 0.5 is the overlay's neutral point; with no shadow and highlight terms (whose bases
// rgb^0.8 and rgb - 0.2 are not the colour) an opaque frame comes back unchanged.
TEST(FilmGrainResampler, NeutralGrainWithoutShadowsAndHighlightsGivesTheInput)
{
    ResamplerCall call;
    call.frame = opaque_random(41);
    call.grain = test::uniform_image({0.5f, 0.5f, 0.5f, 1.0f}, 96, 54);
    call.mask = test::uniform_image({1.0f, 1.0f, 1.0f, 1.0f}, 1, 1);
    EXPECT_TRUE(test::images_near(run_resampler(call), call.frame, 2e-6f));

    call.shadows = 0.7f;
    call.highlights = 0.7f;
    EXPECT_FALSE(test::images_near(run_resampler(call), call.frame, 1e-3f));
}

// Also on a frame whose rows end in a short run of lanes (67 = 4 x 16 + 3).
TEST(FilmGrainResampler, MatchesTheFormulaWithACanvasAMaskAndAScale)
{
    for (const std::uint64_t frame_width : {width, std::uint64_t{67}}) {
        SCOPED_TRACE(frame_width);
        ResamplerCall call;
        call.frame = test::random_image(43, frame_width, height);
        call.grain = test::random_image(44, 96, 54);
        for (std::size_t i = 0; i < call.grain.rgba.size(); ++i) {
            // The canvas is half float.
            call.grain.rgba[i] = test::half_to_float(test::float_to_half(call.grain.rgba[i]));
        }
        call.mask = test::uniform_image({1.0f, 1.0f, 1.0f, 1.0f}, 1, 1);
        call.amount = 0.6f;
        call.shadows = 0.5f;
        call.midtones = 0.9f;
        call.highlights = 0.4f;
        for (const float scale : {1.0f, 1.7f}) {
            call.scale = scale;
            EXPECT_TRUE(test::images_near(run_resampler(call), host_resampler(call), 2e-5f)) << scale;
        }
        call.scale = 1.0f;
        call.mask = test::random_image(45, frame_width, height);
        EXPECT_TRUE(test::images_near(run_resampler(call), host_resampler(call), 2e-5f)) << "masked";
    }
}

} // namespace
} // namespace velgrane
