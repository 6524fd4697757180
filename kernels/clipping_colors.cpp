/*
 * Runs a compute kernel that marks clipped pixels, handing it a low and a high level as arguments.
 * The levels are kept as a member and bound in setup(), so changing them needs no new kernel.
 */
#include "kernels/clipping_colors.h"

namespace velgrane {

// Without a range the levels are 0 and 1, so only pixels at or beyond the ends of the nominal
// range are marked.
ClippingColorsKernel::ClippingColorsKernel(const void* command_queue,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : ClippingColorsKernel(command_queue, Range{0.0f, 1.0f}, std::move(source),
        std::move(destination), wait_until_completed, std::move(library_path))
{
}

ClippingColorsKernel::ClippingColorsKernel(const void* command_queue, Range range,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_clipping_colors", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      range_(range)
{
}

void ClippingColorsKernel::set_range(Range range) { range_ = range; }

void ClippingColorsKernel::setup(CommandEncoder& encoder)
{
    encoder.set_from(film_kernel_first_argument, range_.low, range_.high);
}

} // namespace velgrane
