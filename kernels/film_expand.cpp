/*
 * Feeds the device kernel that stretches the tonal range: setup() hands it the black and white
 * points, impact and mode of the state last set.
 */
#include "kernels/film_expand.h"

#include <cstdint>

namespace velgrane {

FilmExpandKernel::FilmExpandKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_film_expand", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      state_(state)
{
}

void FilmExpandKernel::set_state(const State& state) { state_ = state; }

void FilmExpandKernel::setup(CommandEncoder& encoder)
{
    const auto& expand = state_.expand;
    // Both points are stored in percent, so 5 reaches the device as 0.05.
    encoder.set_from(film_kernel_first_argument, expand.blacks.value / 100.0f, expand.whites.value / 100.0f,
        expand.value.impact, static_cast<std::int32_t>(expand.value.mode));
}

} // namespace velgrane
