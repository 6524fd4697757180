/*
 * Binds the film compression settings to one compute launch, keeping only that part of the state.
 */
#include "kernels/film_compression.h"

namespace velgrane {

FilmCompression::FilmCompression(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : TexelLanesKernel(command_queue, "kernel_velgrane_film_compression", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      state_(state.film_compression)
{
}

void FilmCompression::update(const State& state) { state_ = state.film_compression; }

void FilmCompression::setup(CommandEncoder& encoder)
{
    // The white point skips map_value and is divided by 100 instead, so 100 reaches the kernel as
    // 1.0 and 50 as 0.5.
    encoder.set_from(film_kernel_first_argument, map_value(state_.impact), map_value(state_.range),
        state_.white_point.value / 100.0f, map_value(state_.color_density));
}

} // namespace velgrane
