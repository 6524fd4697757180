#pragma once

#include "gpu/kernel.h"
#include "kernels/film_kernel.h"
#include "kernels/texel_lanes.h"
#include "state/state.h"

#include <memory>
#include <string>

namespace velgrane {

// The printer's colour head: yellow, magenta and cyan filtration, the input's lightness kept as
// asked, split toning, limited to the gate by the overscan mask and blended over the input. The
// mask is one argument among others, so it is a plain member set by the pipeline.
class ColorHeadKernel : public TexelLanesKernel {
public:
    ColorHeadKernel(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void set_state(const State& state);
    void set_overscan_mask(const std::shared_ptr<TextureHolder>& mask);
    void setup(CommandEncoder& encoder) override;

private:
    State state_;
    // Until a real mask arrives, a 1 x 1 texture that tells the device there is none; made once.
    std::shared_ptr<TextureHolder> overscan_mask_;
};

} // namespace velgrane
