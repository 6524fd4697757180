#pragma once

// What each film pass costs at least, per 1920 x 1080 frame pixel: texel fetches and writes (at
// the copy pass's cost per texel) and arithmetic operations at the vector width its device code
// uses. One row per pass, in pass_costs.cpp; the per-pass table (bench/kernels) and the frame
// profile (bench/frame) both read them, so a change to a pass's device code changes one row.
//
// An operation is one instruction on one lane: an add, a multiply, a multiply-add, a comparison
// or a select counts one, a float16 instruction sixteen. clpeak's figures for this device (14
// GFLOPS for float, 63 for float4, 265 for float16) time chains of multiply-adds and count each
// multiply-add as two, so ops_per_second() is half of each; bench/floors/arithmetic_rate_bench
// times the same chains here.

#include <string>
#include <vector>

namespace velgrane::bench {

// The 1920 x 1080 copy on this device when the machine is quiet.
inline constexpr double quiet_copy_seconds = 4e-3;

// One launch (or one group of launches of one vector width) of a pass.
struct CostPart {
    double fetches;  // texel fetches per frame pixel
    double writes;   // texel writes per frame pixel
    double ops;      // arithmetic operations per frame pixel (a float16 operation is sixteen)
    int vector_width;
};

struct PassCost {
    std::string name;  // the per-pass table's row
    std::vector<CostPart> parts;

    double fetches() const;
    double writes() const;
    double ops() const;
    // Per part the larger of its traffic and its arithmetic, summed. copy_seconds: one 1920 x
    // 1080 copy (one fetch and one write per pixel). The arithmetic rates are divided by
    // arithmetic_slowdown (a loaded machine slows them as it slows the copy).
    double floor_seconds(double copy_seconds, double pixels, double arithmetic_slowdown = 1.0) const;
};

// Operations per second by vector width on this machine's PoCL device: clpeak's GFLOPS halved.
double ops_per_second(int vector_width);

// Every row, in the per-pass table's order.
const std::vector<PassCost>& pass_costs();

// The row of that name; throws std::out_of_range naming it when there is none.
const PassCost& pass_cost(const std::string& name);

} // namespace velgrane::bench
