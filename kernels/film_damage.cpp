#include "kernels/film_damage.h"

namespace velgrane {

FilmDamageKernel::FilmDamageKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : PassKernel(command_queue, std::move(source), std::move(destination), wait_until_completed,
        std::move(library_path)),
      state_(state)
{
}

void FilmDamageKernel::set_state(const State& state) { state_ = state; }

void FilmDamageKernel::set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) { overscan_mask_ = mask; }

void FilmDamageKernel::process() { pass_through(*this); }

} // namespace velgrane
