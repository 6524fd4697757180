// The power curves of the device Lab conversion (x^2.4 of the sRGB decoding, x^(1/3) of L*a*b*
// and of the encoding) against the host's std::pow and std::cbrt, in both lane widths, over
// the arguments the conversions give them and beyond: from 1e-6 to 4.

#include "tests/kernels/support/lane_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velgrane {
namespace {

constexpr const char* probe_library = "tests/kernels/lab_curves_probe.cl";

// The probe's four results for each value: x^2.4 and x^(1/3) in sixteen lanes, then in four.
std::vector<std::vector<float>> run_curves(std::vector<float> values)
{
    return test::run_lane_probe(probe_library, "kernel_probe_lab_curves", std::move(values), 4);
}

// Each curve's largest relative error stays below 6e-7, the figure the conversion's curves
// claim: a few float steps, where one Newton step fewer leaves errors of 1e-4 (x^2.4) and
// 4e-5 (x^(1/3)).
TEST(LabCurves, PowersMatchTheHostFromTheToeToBeyondWhite)
{
    std::vector<float> xs;
    // 2^12 values an octave, from 2^-20 (below 1e-6) to 4, and the ends themselves.
    for (int e = -20; e < 2; ++e) {
        for (int k = 0; k < 4096; ++k) {
            const float x = std::ldexp(1.0f + static_cast<float>(k) / 4096.0f + 1.0f / 65536.0f, e);
            if (x >= 1e-6f) {
                xs.push_back(x);
            }
        }
    }
    for (float x : {1e-6f, 0.0522f, 0.0031308f, 0.008856f, 0.5f, 1.0f, 2.0f, 4.0f}) {
        xs.push_back(x);
    }
    const auto out = run_curves(xs);
    struct Curve {
        const char* name;
        std::size_t part;
        double (*exact)(double);
    };
    const auto pow24 = [](double x) { return std::pow(x, 2.4); };
    const auto cbrt = [](double x) { return std::cbrt(x); };
    for (const Curve& curve : {Curve{"pow24 x16", 0, pow24}, Curve{"cbrt x16", 1, cbrt}, Curve{"pow24 x4", 2, pow24},
             Curve{"cbrt x4", 3, cbrt}}) {
        SCOPED_TRACE(curve.name);
        double worst = 0.0;
        float worst_x = 0.0f;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const double exact = curve.exact(static_cast<double>(xs[i]));
            const double error = std::abs(static_cast<double>(out[curve.part][i]) - exact) / exact;
            if (!(error <= worst)) {
                worst = error;
                worst_x = xs[i];
            }
        }
        EXPECT_LT(worst, 6e-7) << "at x = " << worst_x;
    }
}

} // namespace
} // namespace velgrane
