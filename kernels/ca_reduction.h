#pragma once

#include "gpu/resample_kernel.h"
#include "kernels/film_kernel.h"
#include "state/state.h"

#include <memory>
#include <string>

namespace velgrane {

// Chromatic-aberration reduction on a working copy of the frame.
// Stub: copies its source into its destination until the effect is built (README, "What it
// does not do").
class CAReductionKernel : public ResampleKernel {
public:
    CAReductionKernel(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void set_state(const State& state);
    using ResampleKernel::process;
    void process() override;

private:
    State state_;
};

} // namespace velgrane
