/*
 * Binds a constant level of zero and the mapped saturation slider to a device kernel, reading the
 * stored state in setup so that a replaced state applies from the next launch on.
 */
#include "kernels/film_saturation.h"

namespace velgrane {

FilmSaturationKernel::FilmSaturationKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_film_saturation", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      state_(state)
{
}

void FilmSaturationKernel::set_state(const State& state) { state_ = state; }

// The grey base is the plain luma (level 0).
void FilmSaturationKernel::setup(CommandEncoder& encoder)
{
    encoder.set_from(film_kernel_first_argument, 0.0f, map_value(state_.print_options.saturation));
}

} // namespace velgrane
