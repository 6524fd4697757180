#pragma once

// What each pass of the default chain costs at least at 1920 x 1080: its texel fetches and
// writes per frame pixel (at the copy pass's cost per texel) or its arithmetic (at the rate this
// device reaches for the vector width its device code uses), whichever is larger, summed over
// the pass's parts. The figures are those of the per-pass table in bench/kernels; the film
// grain's generator is counted by the grain bench (bench/grain).

#include <string>
#include <vector>

namespace velgrane::bench {

// The 1920 x 1080 copy on this device when the machine is quiet.
inline constexpr double quiet_copy_seconds = 4e-3;

struct CostPart {
    double fetches;  // texel fetches per frame pixel
    double writes;   // texel writes per frame pixel
    double ops;      // arithmetic operations per frame pixel
    int vector_width;
};

struct PassCost {
    std::vector<CostPart> parts;

    double fetches() const;
    double writes() const;
    // copy_seconds: one 1920 x 1080 copy (one fetch and one write per pixel). The arithmetic
    // rates are divided by arithmetic_slowdown (a loaded machine slows them as it slows the copy).
    double floor_seconds(double copy_seconds, double pixels, double arithmetic_slowdown = 1.0) const;
};

// By the pass's class name as the frame profile prints it, in a first frame (cold caches) or a
// later one; null when the table has none.
const PassCost* pass_cost(const std::string& pass, bool first_frame = false);

} // namespace velgrane::bench
