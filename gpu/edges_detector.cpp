#include "gpu/edges_detector.h"

#include "gpu/fast_blur.h"
#include "gpu/function.h"
#include "gpu/intermediate_format.h"
#include "gpu/kernels/edges_stream.h"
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

// Rows a block of the one-launch map walks down at most: each block blurs the rows its reads
// take above and below its chunk again, and shorter chunks give the device more blocks.
constexpr std::uint64_t stream_chunk_rows = 128;

} // namespace

std::uint64_t EdgesDetector::stream_items(float blur_reach, float radius, std::uint64_t width)
{
    const auto reach = static_cast<std::uint64_t>(std::ceil(blur_reach));
    const auto reach_d = static_cast<std::uint64_t>(std::ceil(std::fabs(radius))) + 2;
    // Only the widest strip: narrower ones blur too many columns again for the few they serve,
    // and were measured slower than the two launches (a 1080-row map with a long pre-blur took
    // 10.5 copy units in one launch of 16-column strips against 7.7 in two).
    constexpr std::uint64_t items = 6;
    constexpr std::uint64_t strip = items * texel_run;
    // The blurred columns the strip's reads take, its source line and the line above it, the
    // row pass's texels, the blur's ring, the luma row and the ring of row mixes.
    const std::uint64_t fw = std::min(strip + 2 * reach_d, std::max<std::uint64_t>(width, 1));
    const std::uint64_t span = fw + 1 + 2 * reach + 4;
    const std::uint64_t texels =
        2 * span + fw + 1 + (2 * reach + 5) * fw + (fw + 3) / 4 + (2 * reach_d + 2) * strip;
    if (strip <= VLGR_EDGES_STREAM_COLUMNS && texels <= VLGR_EDGES_STREAM_TEXELS) {
        return items;
    }
    return 0;
}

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

std::unique_ptr<FastBlur> EdgesDetector::post_blur() const
{
    return std::make_unique<FastBlur>(
        get_command_queue(), nullptr, nullptr, options_.post_blur_radius, get_wait_completed(), get_library_path());
}

std::shared_ptr<TextureHolder> EdgesDetector::process_before_resample()
{
    const auto edges = process_before_post_blur();
    if (!edges) {
        return nullptr;
    }
    // Into a texture of its own: a blur in place takes two launches and an image between them.
    const auto blurred_edges = TexturePool::instance().acquire(get_command_queue(), edges->get_desc());
    post_blur()->process(edges, blurred_edges);
    return blurred_edges;
}

std::shared_ptr<TextureHolder> EdgesDetector::process_before_post_blur()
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
    const FastBlur::UnfoldedTaps& taps = blur.get_unfolded_taps();
    const FastBlur::Options& blur_options = blur.get_options();
    const std::uint64_t items = blur.radius_is_zero() || blur_options.scale != 1.0f
        ? 0
        : stream_items(taps.reach, options_.radius, source->get_width());
    if (items > 0) {
        // The blurred image never leaves the launch.
        const std::uint64_t strip = items * texel_run;
        const std::uint64_t strips = (edges->get_width() + strip - 1) / strip;
        const std::uint64_t chunks = (edges->get_height() + stream_chunk_rows - 1) / stream_chunk_rows;
        const std::uint64_t chunk_rows = (edges->get_height() + chunks - 1) / chunks;
        Function(get_command_queue(), "kernel_preblurred_edges", wait, get_library_path())
            .execute({strips * items, chunks, 1}, {items, 1, 1}, [&](CommandEncoder& encoder) {
                encoder.set_from(0, source, edges, blur_options.weights, blur_options.offsets,
                    static_cast<std::int32_t>(blur_options.samples), taps.weights, static_cast<std::int32_t>(taps.first),
                    static_cast<std::int32_t>(taps.count), taps.reach, options_.radius, options_.edge_strength,
                    static_cast<std::int32_t>(chunk_rows));
            });
    } else {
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
    return edges;
}

} // namespace velgrane
