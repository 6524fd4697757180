#pragma once

#include "gpu/kernel.h"
#include "kernels/film_kernel.h"
#include "state/state.h"

#include <memory>
#include <string>

namespace velgrane {

// Frame-to-frame unsteadiness of the picture; keeps the state it was built with.
// Stub: copies its source into its destination until the effect is built (README, "What it
// does not do").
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
