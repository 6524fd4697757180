#include "kernels/film_expand.h"

namespace velgrane {

FilmExpandKernel::FilmExpandKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_velgrane_pass", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      state_(state)
{
}

void FilmExpandKernel::set_state(const State& state) { state_ = state; }

void FilmExpandKernel::process() { pass_through(*this); }

} // namespace velgrane
