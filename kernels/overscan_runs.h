#pragma once

#include "gpu/command_encoder.h"
#include "kernels/texel_lanes.h"

namespace velgrane {

// The lane kernels of the overscan pass (the gate's frame launch and the vignette it runs) in
// blocks of this many runs: far more blocks than the device has threads, so that the last of
// them leave no thread idle for long (PoCL's own choice, 128 x 32 runs, makes 34 blocks of a
// 1920 x 1080 frame). 128 threads a block suit CUDA too.
inline constexpr CommandEncoder::Size overscan_run_block{8, 16, 1};

// What TexelLanesKernel::process does (source and destination bound, then setup()), over the
// destination's runs in blocks of overscan_run_block.
void process_runs_in_blocks(TexelLanesKernel& kernel);

} // namespace velgrane
