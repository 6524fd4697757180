#pragma once

#include "gpu/kernel.h"
#include "kernels/film_kernel.h"
#include "state/state.h"

#include <memory>
#include <string>

namespace velgrane {

// Dust, hairs and scratches over the frame.
// Stub: copies its source into its destination until the effect is built (README, "What it
// does not do").
class FilmDamageKernel : public PassKernel {
public:
    FilmDamageKernel(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void set_state(const State& state);
    void set_overscan_mask(const std::shared_ptr<TextureHolder>& mask);
    using PassKernel::process;
    void process() override;

private:
    State state_;
    std::shared_ptr<TextureHolder> overscan_mask_;
};

} // namespace velgrane
