/*
 * Moves the picture in two launches: the source is copied into a temporary texture, then an inner
 * kernel of the same name reads that copy and writes the destination.
 */
#include "kernels/gate_weave.h"

#include "gpu/texture_holder.h"

#include <stdexcept>

namespace velgrane {

GateWeaveKernel::GateWeaveKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_gate_weave", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      state_(state)
{
}

void GateWeaveKernel::process()
{
    const std::shared_ptr<TextureHolder> destination = get_destination();
    // Checked first because the copy takes its size and format from the destination's descriptor.
    if (!destination) {
        throw std::runtime_error("Velgrane error: the gate weave needs a destination");
    }
    // Every output texel reads another position of the input, so the input is copied first
    // (resampled to the destination's size when the sizes differ).
    const auto copy = TextureHolder::Make(get_command_queue(), destination->get_desc());
    PassKernel(get_command_queue(), get_source(), copy, get_wait_completed(), {}).process();

    const states::GateWeave& weave = state_.gate_weave;
    // The inner kernel is a temporary used only in this statement, so its callback can refer to
    // state_ directly. The empty extent leaves the launch size to the textures.
    make_inner_kernel(*this, get_name(),
        [&weave](CommandEncoder& encoder) {
            encoder.set_from(film_kernel_first_argument, weave.scale, weave.translate_x,
                weave.translate_y, weave.angle);
            return CommandEncoder::Size{};
        },
        copy, destination)
        ->process();
}

} // namespace velgrane
