// Scan grain on PoCL: statistics of small frames (the grain's bits follow the device's sine and
// a random timer).

#include "gpu/texture_holder.h"
#include "kernels/scan_grain.h"
#include "tests/kernels/support/film_kernel_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace velgrane {
namespace {

constexpr std::uint64_t width = 48;
constexpr std::uint64_t height = 27;

State scan_state()
{
    State state = test::test_state();
    state.grain_options.type = 1;
    state.grain_options.canvas_size = {96.0f, 54.0f};
    return state;
}

test::Image run(const State& state, const test::Image& source, float destination_fill = -1.0f)
{
    auto kernel = test::make_film_kernel<ScanGrainKernel>(state);
    auto input = test::make_image(test::gpu_queue(), source.width, source.height, source.rgba);
    auto output = test::make_image(test::gpu_queue(), source.width, source.height,
        std::vector<float>(source.rgba.size(), destination_fill));
    kernel->process(input, output);
    return test::Image{source.width, source.height, test::read_image(*output)};
}

double mean_red(const test::Image& image)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        sum += image.rgba[i];
    }
    return sum / double(image.width * image.height);
}

TEST(ScanGrain, OutputIsOpaqueAndInTheUnitRange)
{
    const test::Image source = test::random_image(51, width, height);
    const test::Image out = run(scan_state(), source);
    ASSERT_TRUE(test::all_finite(out));
    for (std::size_t i = 0; i < out.rgba.size(); ++i) {
        if (i % 4 == 3) {
            EXPECT_EQ(out.rgba[i], 1.0f) << i / 4;
        } else {
            EXPECT_GE(out.rgba[i], 0.0f) << i / 4;
            EXPECT_LE(out.rgba[i], 1.0f) << i / 4;
        }
    }
}

// A resolution factor mapped below zero gives radius 0; the soften still copies the source into
// the destination, which the grain kernel then reads, so the destination's old contents are
// gone and mid-grey keeps its mean.
TEST(ScanGrain, TheSoftenRunsAtRadiusZero)
{
    const test::Image grey = test::uniform_image({0.5f, 0.5f, 0.5f, 1.0f}, width, height);
    for (const int type : {0, 1}) {
        State state = scan_state();
        state.grain_options.resolution_type = type;
        state.grain_options.resolution_factor.value = 110.0f;
        const test::Image out = run(state, grey, 0.95f);
        EXPECT_NEAR(mean_red(out), 0.5, 0.05) << type;
    }
}

// How far a pixel's grain is from its right-hand neighbour's, relative to the grain's spread:
// it falls as the grain grows coarser.
double neighbour_decorrelation(const test::Image& image)
{
    const double mean = mean_red(image);
    double variance = 0.0;
    double difference = 0.0;
    for (std::uint64_t y = 0; y < image.height; ++y) {
        for (std::uint64_t x = 0; x + 1 < image.width; ++x) {
            const double a = image.at(x, y)[0] - mean;
            const double b = image.at(x + 1, y)[0] - mean;
            variance += a * a;
            difference += (b - a) * (b - a);
        }
    }
    return difference / (2.0 * variance);
}

// The noise cell spans scale pixels, scale = 2.4 x max(width / 1920, height / 1080): a frame
// 2160 rows high (as UHD) has cells twice as large as one 1080 rows high, which is the grain's
// frequency halving. Narrow frames keep the run short.
TEST(ScanGrain, GrainFrequencyHalvesAtUhdHeight)
{
    const double full_hd = neighbour_decorrelation(
        run(scan_state(), test::uniform_image({0.5f, 0.5f, 0.5f, 1.0f}, 64, 1080)));
    const double uhd = neighbour_decorrelation(
        run(scan_state(), test::uniform_image({0.5f, 0.5f, 0.5f, 1.0f}, 64, 2160)));
    EXPECT_GT(full_hd, 1.8 * uhd) << full_hd << " against " << uhd;
}

TEST(ScanGrain, TwoRunsDiffer)
{
    const test::Image source = test::uniform_image({0.5f, 0.5f, 0.5f, 1.0f}, width, height);
    const test::Image first = run(scan_state(), source);
    const test::Image second = run(scan_state(), source);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < first.rgba.size(); ++i) {
        differ += first.rgba[i] != second.rgba[i];
    }
    EXPECT_GT(differ, first.rgba.size() / 4);
}

TEST(ScanGrain, WithoutSourceOrDestinationNothingIsWritten)
{
    auto kernel = test::make_film_kernel<ScanGrainKernel>(scan_state());
    auto destination = test::make_image(test::gpu_queue(), width, height,
        std::vector<float>(width * height * 4, 0.25f));
    kernel->set_destination(destination);
    kernel->process();
    for (float v : test::read_image(*destination)) {
        ASSERT_EQ(v, 0.25f);
    }
}

} // namespace
} // namespace velgrane
