/*
 * Launches a kernel with one work item per run of texels instead of per texel.
 */
#include "kernels/texel_lanes.h"

#include "gpu/texture_holder.h"

namespace velgrane {

void TexelLanesKernel::process()
{
    const std::shared_ptr<TextureHolder> source = get_source();
    const std::shared_ptr<TextureHolder> destination = get_destination();
    if (!source || !destination) {
        Kernel::process();
        return;
    }
    execute([&](CommandEncoder& encoder) {
        encoder.set(source, 0);
        encoder.set(destination, 1);
        setup(encoder);
        CommandEncoder::Size size = size_of(destination);
        // Rounded up so a partial last run is covered: 1920 texels make 120 runs, 1921 make 121.
        size.width = (size.width + texel_lanes - 1) / texel_lanes;
        return size;
    });
}

} // namespace velgrane
