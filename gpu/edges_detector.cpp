#include "gpu/edges_detector.h"

#include "gpu/fast_blur.h"
#include "gpu/intermediate_format.h"
#include "gpu/resample_kernel.h"
#include "gpu/texture_holder.h"
#include "gpu/texture_pool.h"

#include <cmath>
#include <cstdint>

namespace velgrane {

namespace {

// Texels of a row one item of the derivative takes (VLGR_TEXEL_LANES).
constexpr std::uint64_t texel_run = 16;
// The derivative's shared arrays (VLGR_EDGES_TILE in edges_kernels.cl), in texels.
constexpr std::uint64_t derivative_tile = 2048;

} // namespace

EdgesDetector::EdgesDetector(const void* command_queue, const Options& options,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
    std::string library_path)
    : Kernel(command_queue, "kernel_derivative_edges", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      options_(options)
{
}

void EdgesDetector::process()
{
    const auto destination = get_destination();
    if (!get_source() || !destination) {
        return;
    }
    ResampleKernel(get_command_queue(), process_before_resample(), destination, VLGR_Bilinear, get_wait_completed(),
        get_library_path())
        .process();
}

CommandEncoder::Size EdgesDetector::derivative_block(float radius)
{
    // The tile reaches radius + 1 texels beyond the block on every side (and a texel more where
    // a read's position rounds up).
    const auto reach = static_cast<std::uint64_t>(std::ceil(std::fabs(radius))) + 2;
    const std::uint64_t width = 4 * texel_run;
    const std::uint64_t rows = 16 + 2 * reach;
    if (rows * width <= derivative_tile && rows * (width + 2 * reach) <= derivative_tile) {
        return {4, 16, 1};
    }
    return {4, 8, 1};
}

std::shared_ptr<TextureHolder> EdgesDetector::process_before_resample()
{
    const auto source = get_source();
    if (!source) {
        return nullptr;
    }
    const bool wait = get_wait_completed();
    TextureDesc edges_desc = source->get_desc();
    edges_desc.pixel_format = intermediate_pixel_format;
    const auto edges = TexturePool::instance().acquire(get_command_queue(), edges_desc);

    FastBlur blur(get_command_queue(), {}, {}, (1.0f - options_.detail) * 15.0f + 1.0f, wait, get_library_path());
    {
        // Float texels, as make_texture gives them, from the pool: a new image of this size
        // costs its allocation on the device every frame.
        TextureDesc blurred_desc;
        blurred_desc.width = source->get_width();
        blurred_desc.height = source->get_height();
        blurred_desc.type = TextureDesc::type_2d;
        blurred_desc.pixel_format = default_pixel_format_2d;
        const auto blurred = TexturePool::instance().acquire(get_command_queue(), blurred_desc);
        blur.process(source, blurred);
        // One item per run of 16 texels of a row.
        CommandEncoder::Size runs = size_of(edges);
        runs.width = (runs.width + texel_run - 1) / texel_run;
        execute(runs, derivative_block(options_.radius), [&](CommandEncoder& encoder) {
            encoder.set(blurred, 0);
            encoder.set(edges, 1);
            encoder.set(options_.radius, 2);
            encoder.set(options_.edge_strength, 3);
        });
    }
    blur.set_radius(options_.post_blur_radius);
    // Into a texture of its own: a blur in place takes two launches and an image between them.
    const auto blurred_edges = TexturePool::instance().acquire(get_command_queue(), edges_desc);
    blur.process(edges, blurred_edges);
    return blurred_edges;
}

} // namespace velgrane
