#include "gpu/transform_kernel.h"

#include "gpu/kernels/transformation_tile.h"
#include "gpu/texture_holder.h"
#include "gpu/texture_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velgrane {

namespace {

constexpr std::uint64_t lanes = 16;

} // namespace

TransformKernel::TransformKernel(const void* command_queue, const Options& options,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
    std::string library_path)
    : Kernel(command_queue, "kernel_transformation", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      options_(options)
{
}

void TransformKernel::process()
{
    const auto source = get_source();
    const auto destination = get_destination();
    if (!destination) {
        return;
    }
    // Every texel reads the source elsewhere, so only a transform in place needs a temporary.
    const bool in_place = source && source->get_memory() == destination->get_memory();
    const auto rendered = in_place ? TexturePool::instance().acquire(get_command_queue(), destination->get_desc()) : destination;
    // The turn is the same for every texel: its cosine and sine are taken once here.
    const float cosine = std::cos(options_.angle);
    const float sine = std::sin(options_.angle);
    const auto bind = [&](CommandEncoder& encoder) {
        encoder.set_from(0, source, rendered, options_.scale_x, options_.scale_y, options_.x, options_.y, cosine, sine);
    };
    // Runs of sixteen texels of a row per work item. Unturned, items make runs down a column from
    // the source rows they read, while a run's taps span few enough columns (the source columns
    // per destination column, the scale clamped as the device clamps it); otherwise blocks share
    // a tile of the source.
    CommandEncoder::Size runs = size_of(rendered);
    const double width = static_cast<double>(runs.width);
    runs.width = (runs.width + lanes - 1) / lanes;
    const double step = source && width > 1.0
        ? (static_cast<double>(source->get_width()) - 1.0) / ((width - 1.0) * std::max(options_.scale_x, 0.00001f))
        : 0.0;
    if (source && sine == 0.0f && cosine == 1.0f
        && step * static_cast<double>(lanes - 1) + 3.0 <= VLGR_TRANSFORMATION_RUN_SPAN) {
        runs.height = (runs.height + VLGR_TRANSFORMATION_RUN_ROWS - 1) / VLGR_TRANSFORMATION_RUN_ROWS;
        Function(get_command_queue(), "kernel_transformation_rows", get_wait_completed(), get_library_path())
            .execute(runs, {VLGR_TRANSFORMATION_BLOCK_RUNS, VLGR_TRANSFORMATION_RUN_BLOCK_ROWS, 1}, bind);
    } else {
        execute(runs, {VLGR_TRANSFORMATION_BLOCK_RUNS, VLGR_TRANSFORMATION_BLOCK_ROWS, 1}, bind);
    }
    if (in_place) {
        PassKernel(get_command_queue(), rendered, destination, get_wait_completed(), get_library_path()).process();
    }
}

} // namespace velgrane
