#pragma once

#include "gpu/kernel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velgrane {

// A kernel whose device code fills texel_lanes neighbouring texels of a row per work item
// (framework/shaders/shared/texel_lanes.h): the launch of the base, source and destination
// bound and setup() called as there, over one work item per run of texel_lanes texels.
class TexelLanesKernel : public Kernel {
public:
    static constexpr std::uint64_t texel_lanes = 16;

    using Kernel::Kernel;
    void process() override;
    using Kernel::process;
};

} // namespace velgrane
