#pragma once

#include "gpu/kernel.h"
#include "kernels/film_kernel.h"
#include "state/state.h"

#include <memory>
#include <string>

namespace velgrane {

// Source exposure, and the developer's contrast and colour adjustments ahead of the camera
// profile.
class SourceBoost : public Kernel {
public:
    SourceBoost(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void set_state(const State& state);
    void setup(CommandEncoder& encoder) override;

private:
    State state_;
};

} // namespace velgrane
