// The lane forms of 2^x and log2 x against the host's std::exp2 and std::log2, over the whole
// float range: denormals, 0, powers of two, values near 1, the largest values, infinities and
// NaN.

#include "tests/kernels/support/lane_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace velgrane {
namespace {

constexpr const char* probe_library = "tests/kernels/lanes_math_probe.cl";

struct LaneResults {
    std::vector<float> exp2;
    std::vector<float> log2;
    std::vector<float> exp2_normal;
    std::vector<float> log2_positive;
};

// The probe over the values, padded to whole runs of sixteen.
LaneResults run_lanes(std::vector<float> values)
{
    auto parts = test::run_lane_probe(probe_library, "kernel_probe_lanes_math", std::move(values), 4);
    return {std::move(parts[0]), std::move(parts[1]), std::move(parts[2]), std::move(parts[3])};
}

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float smallest_normal = std::numeric_limits<float>::min();
constexpr float smallest_denormal = std::numeric_limits<float>::denorm_min();

// Relative error over the exact value; a denormal result may be off by one step of 2^-149.
::testing::AssertionResult close_to(float got, double expected, double relative, float x)
{
    if (std::isnan(expected) || std::isinf(expected) || expected == 0.0) {
        if ((std::isnan(expected) && std::isnan(got)) || static_cast<double>(got) == expected) {
            return ::testing::AssertionSuccess();
        }
    } else if (std::abs(got - expected) <= relative * std::abs(expected)
        || (std::abs(expected) < smallest_normal && std::abs(got - expected) <= smallest_denormal)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "at x = " << x << " (bits " << std::hex
                                         << std::bit_cast<std::uint32_t>(x) << std::dec << ") got " << got
                                         << ", exact " << expected;
}

// 2^x within 1.2e-7 of the exact value (two float steps) from 2^-149 to the largest float;
// below it the denormal result rounds to within one step.
TEST(LanesMath, Exp2MatchesTheHostOverTheWholeRange)
{
    std::vector<float> xs;
    for (int i = -160 * 64; i <= 130 * 64; ++i) {
        xs.push_back(static_cast<float>(i) / 64.0f + 1.0f / 4096.0f);
        xs.push_back(static_cast<float>(i) / 64.0f);
    }
    for (float x : {0.0f, -0.0f, 0.5f, -0.5f, 0.49999997f, -126.0f, -126.5f, -127.0f, -149.0f, -149.5f, -150.0f,
             -151.0f, -1000.0f, 127.0f, 127.5f, 127.99999f, 128.0f, 128.5f, 1000.0f, 1e-7f, -1e-7f, 1e-30f,
             infinity, -infinity, std::numeric_limits<float>::quiet_NaN()}) {
        xs.push_back(x);
    }
    const LaneResults out = run_lanes(xs);
    int failures = 0;
    for (std::size_t i = 0; i < xs.size() && failures < 5; ++i) {
        const double expected = std::exp2(static_cast<double>(xs[i]));
        const auto check = close_to(out.exp2[i], expected > std::numeric_limits<float>::max() ? infinity : expected,
            1.2e-7, xs[i]);
        EXPECT_TRUE(check);
        failures += check ? 0 : 1;
    }
}

// log2 x within 2.5e-7 of the exact value, relative: near 1, where the result is small, as well
// as at the ends of the range.
TEST(LanesMath, Log2MatchesTheHostOverTheWholeRange)
{
    std::vector<float> xs;
    // Every power of two, and for each a spread of mantissas across its octave.
    for (int e = -149; e < 128; ++e) {
        const float power = std::ldexp(1.0f, e);
        xs.push_back(power);
        for (int k = 1; k < 64; ++k) {
            const float x = power * (1.0f + static_cast<float>(k) / 64.0f + 1.0f / 1024.0f);
            if (std::isfinite(x)) {
                xs.push_back(x);
            }
        }
    }
    for (int k = -2000; k <= 2000; ++k) {
        xs.push_back(1.0f + static_cast<float>(k) * 1e-6f);
    }
    for (float x : {1.0f, std::nextafter(1.0f, 2.0f), std::nextafter(1.0f, 0.0f), 0.70710677f, 0.70710683f,
             1.4142135f, 1.4142137f, smallest_denormal, 3 * smallest_denormal, 1e-40f, 1e-39f,
             std::nextafter(smallest_normal, 0.0f), smallest_normal, std::numeric_limits<float>::max(),
             0.018f, 0.081f, 0.5f, 0.25f, 1024.0f, infinity}) {
        xs.push_back(x);
    }
    const LaneResults out = run_lanes(xs);
    int failures = 0;
    for (std::size_t i = 0; i < xs.size() && failures < 5; ++i) {
        const auto check = close_to(out.log2[i], std::log2(static_cast<double>(xs[i])), 2.5e-7, xs[i]);
        EXPECT_TRUE(check);
        failures += check ? 0 : 1;
    }
}

// Across the octave around 1, where the polynomial alone gives the result, within 9e-8 of it
// absolutely (a float step at 0.5 is 6e-8).
TEST(LanesMath, Log2AroundOneIsCloseAbsolutely)
{
    std::vector<float> xs;
    for (int k = 0; k <= 7200; ++k) {
        xs.push_back(0.7f + static_cast<float>(k) * 1e-4f);
    }
    const LaneResults out = run_lanes(xs);
    double worst = 0.0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        worst = std::max(worst, std::abs(out.log2[i] - std::log2(static_cast<double>(xs[i]))));
    }
    EXPECT_LT(worst, 9e-8);
}

// The forms without the checks agree with the checked ones where they answer: 2^x from -126 to
// 127.5, log2 of every positive finite value.
TEST(LanesMath, UncheckedFormsMatchTheHostOnTheirDomains)
{
    std::vector<float> xs;
    for (int i = -126 * 64; i < 127 * 64 + 32; ++i) {
        xs.push_back(static_cast<float>(i) / 64.0f + 1.0f / 8192.0f);
    }
    const LaneResults out = run_lanes(xs);
    int failures = 0;
    for (std::size_t i = 0; i < xs.size() && failures < 5; ++i) {
        const auto check = close_to(out.exp2_normal[i], std::exp2(static_cast<double>(xs[i])), 1.2e-7, xs[i]);
        EXPECT_TRUE(check);
        failures += check ? 0 : 1;
    }
    std::vector<float> positives;
    for (int e = -149; e < 128; ++e) {
        for (int k = 0; k < 16; ++k) {
            const float x = std::ldexp(1.0f + static_cast<float>(k) / 16.0f + 1.0f / 4096.0f, e);
            if (std::isfinite(x) && x > 0.0f) {
                positives.push_back(x);
            }
        }
    }
    positives.push_back(std::numeric_limits<float>::max());
    const LaneResults logs = run_lanes(positives);
    for (std::size_t i = 0; i < positives.size() && failures < 10; ++i) {
        const auto check =
            close_to(logs.log2_positive[i], std::log2(static_cast<double>(positives[i])), 2.5e-7, positives[i]);
        EXPECT_TRUE(check);
        failures += check ? 0 : 1;
    }
}

TEST(LanesMath, Log2OfZeroNegativesAndNan)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const LaneResults out = run_lanes({0.0f, -0.0f, -1.0f, -smallest_denormal, -infinity, nan, infinity});
    EXPECT_EQ(out.log2[0], -infinity);
    EXPECT_EQ(out.log2[1], -infinity);
    EXPECT_TRUE(std::isnan(out.log2[2]));
    EXPECT_TRUE(std::isnan(out.log2[3]));
    EXPECT_TRUE(std::isnan(out.log2[4]));
    EXPECT_TRUE(std::isnan(out.log2[5]));
    EXPECT_EQ(out.log2[6], infinity);
    EXPECT_TRUE(std::isnan(out.exp2[5]));
}

// Powers of two are exact both ways.
TEST(LanesMath, PowersOfTwoAreExact)
{
    std::vector<float> exponents;
    std::vector<float> powers;
    for (int e = -149; e < 128; ++e) {
        exponents.push_back(static_cast<float>(e));
        powers.push_back(std::ldexp(1.0f, e));
    }
    const LaneResults from_exponents = run_lanes(exponents);
    const LaneResults from_powers = run_lanes(powers);
    for (std::size_t i = 0; i < exponents.size(); ++i) {
        EXPECT_EQ(from_exponents.exp2[i], powers[i]) << "2^" << exponents[i];
        EXPECT_EQ(from_powers.log2[i], exponents[i]) << "log2 2^" << exponents[i];
    }
}

} // namespace
} // namespace velgrane
