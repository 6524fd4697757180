#pragma once

#include "gpu/kernel.h"
#include "gpu/overscan_mask.h"
#include "kernels/film_kernel.h"
#include "kernels/texel_lanes.h"
#include "state/state.h"

#include <memory>
#include <string>

namespace velgrane {

// The lens vignette: an exposure change in stops outside an ellipse around a movable centre.
// While the mask view is on or the centre is being moved it previews a fixed darkening at full
// opacity. The overscan pass runs it in the gate geometry with a state copy of its own.
class VignetteKernel : public TexelLanesKernel, public OverscanMask {
public:
    VignetteKernel(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void set_state(const State& state);
    // In blocks of overscan_run_block runs (kernels/overscan_runs.h).
    using TexelLanesKernel::process;
    void process() override;
    void setup(CommandEncoder& encoder) override;

    // The values bound after source and destination, as the device receives them.
    struct Arguments {
        math::float2 center_point;
        float start_point = 0.0f;
        float end_point = 0.0f;
        float exposure = 0.0f;
        float ratio = 0.0f;
        float opacity = 0.0f;
    };
    static Arguments arguments(const states::Vignette& options);

private:
    State state_;
};

} // namespace velgrane
