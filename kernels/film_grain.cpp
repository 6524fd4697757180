#include "kernels/film_grain.h"

namespace velgrane {

FilmGrainKernel::FilmGrainKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_velgrane_pass", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      state_(state)
{
}

void FilmGrainKernel::update(const State& state) { state_ = state; }

void FilmGrainKernel::process() { pass_through(*this); }

} // namespace velgrane
