#pragma once

#include "gpu/kernel.h"
#include "kernels/film_kernel.h"
#include "kernels/texel_lanes.h"
#include "state/state.h"

#include <memory>
#include <string>

namespace velgrane {

// Highlight roll-off of the negative; keeps only the film_compression section. Writes alpha 1.
class FilmCompression : public TexelLanesKernel {
public:
    FilmCompression(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void update(const State& state);
    void setup(CommandEncoder& encoder) override;

private:
    states::FilmCompression state_;
};

} // namespace velgrane
