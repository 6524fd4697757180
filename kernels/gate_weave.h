#pragma once

#include "gpu/kernel.h"
#include "kernels/film_kernel.h"
#include "state/state.h"

#include <memory>
#include <string>

namespace velgrane {

// The picture scaled, rotated and shifted about the frame centre as film moves in a camera
// gate, by the values the state held when the kernel was built (it has no setter). The input
// goes through a copy of its own first, so source and destination may be one texture; what the
// moved picture does not cover is transparent black.
class GateWeaveKernel : public Kernel {
public:
    GateWeaveKernel(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    using Kernel::process;
    void process() override;

private:
    State state_;
};

} // namespace velgrane
