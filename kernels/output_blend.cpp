/*
 * Runs one blend launch that reads the unprocessed frame beside the usual source and destination.
 * The state and the unprocessed texture are kept between launches and read at each one, so a
 * setter takes effect at the next process().
 */
#include "kernels/output_blend.h"

#include <stdexcept>

namespace velgrane {

OutputBlendKernel::OutputBlendKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> unprocessed, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination, bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_velgrane_output_blend", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      state_(state),
      unprocessed_(std::move(unprocessed))
{
}

void OutputBlendKernel::set_state(const State& state) { state_ = state; }

void OutputBlendKernel::set_unprocessed_source(const std::shared_ptr<TextureHolder>& texture)
{
    unprocessed_ = texture;
}

void OutputBlendKernel::process()
{
    // The null test comes first because an unset frame and an unset destination would compare
    // equal and raise this error.
    if (unprocessed_ && unprocessed_ == get_destination()) {
        throw std::logic_error("the unprocessed frame of kernel_velgrane_output_blend is its destination");
    }
    Kernel::process();
}

void OutputBlendKernel::setup(CommandEncoder& encoder)
{
    encoder.set_from(film_kernel_first_argument, unprocessed_, map_value(state_.output.opacity));
}

} // namespace velgrane
