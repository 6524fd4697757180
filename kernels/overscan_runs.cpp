/*
 * Launches a lane kernel with an explicit block size, binding its textures and calling its setup()
 * inside the launch.
 */
#include "kernels/overscan_runs.h"

#include "gpu/texture_holder.h"

namespace velgrane {

void process_runs_in_blocks(TexelLanesKernel& kernel)
{
    const std::shared_ptr<TextureHolder> source = kernel.get_source();
    const std::shared_ptr<TextureHolder> destination = kernel.get_destination();
    if (!source || !destination) {
        // The qualified call bypasses virtual dispatch: a kernel whose process() override leads
        // here would otherwise recurse without end.
        kernel.TexelLanesKernel::process();
        return;
    }
    const std::uint64_t lanes = TexelLanesKernel::texel_lanes;
    const CommandEncoder::Size runs{(destination->get_width() + lanes - 1) / lanes, destination->get_height(), 1};
    kernel.execute(runs, overscan_run_block, [&](CommandEncoder& encoder) {
        encoder.set(source, 0);
        encoder.set(destination, 1);
        kernel.setup(encoder);
    });
}

} // namespace velgrane
