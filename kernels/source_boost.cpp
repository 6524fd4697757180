/*
 * Passes exposure compensation and the developer settings to a kernel from a kept copy of the
 * state, read at each launch.
 */
#include "kernels/source_boost.h"

namespace velgrane {

SourceBoost::SourceBoost(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_velgrane_source_boost", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      state_(state)
{
}

void SourceBoost::set_state(const State& state) { state_ = state; }

void SourceBoost::setup(CommandEncoder& encoder)
{
    const states::Developer& developer = state_.input.developer;
    // The enabled flag travels as an argument and does not stop the launch. Compensation goes in
    // unmapped, while the four sliders pass through map_value.
    encoder.set_from(film_kernel_first_argument, state_.input.camera.exposure.compensation,
        map_value(developer.contrast), map_value(developer.midtone_point), map_value(developer.color_contrast),
        map_value(developer.color_boost), developer.enabled);
}

} // namespace velgrane
