#pragma once

#include "gpu/kernel.h"
#include "kernels/film_kernel.h"
#include "state/state.h"

#include <memory>
#include <string>

namespace velgrane {

// The tonal range between the black and white points stretched to [0, 1] and blended back over
// the frame with the expand section's mode and impact.
class FilmExpandKernel : public Kernel {
public:
    FilmExpandKernel(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void set_state(const State& state);
    void setup(CommandEncoder& encoder) override;

private:
    State state_;
};

} // namespace velgrane
