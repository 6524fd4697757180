/*
 * Picks between two ways of running the same average. Small sizes on textures of equal dimensions
 * go to process_tiles, which does a whole iteration in one launch; everything else goes through
 * run_line_pairs, whose callback launches one direction at a time. Size and iteration count are
 * fixed at construction, while near_ may be set between calls and is read by process_tiles alone.
 * The tile functions are built on first use and kept for later calls.
 */
#include "gpu/saturation_average.h"

#include "gpu/morph_kernel.h"
#include "gpu/texture_holder.h"
#include "gpu/texture_pool.h"

namespace velgrane {

SaturationAverage::SaturationAverage(const void* command_queue, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination, std::uint64_t size, std::uint64_t iterations,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_saturation_average", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      size_(size),
      iterations_(iterations)
{
}

// An item converts its run plus size texels on both sides, so run + 2 size has to stay within
// span. Size 4 leaves 64 - 8 = 56, cut down to 48; size 24 leaves exactly 16; from size 25 on no
// whole group fits and the run stays at 16.
std::uint64_t SaturationAverage::run_length(std::uint64_t size)
{
    constexpr std::uint64_t lanes = 16;
    constexpr std::uint64_t span = 64;
    return 2 * size + lanes <= span ? (span - 2 * size) / lanes * lanes : lanes;
}

void SaturationAverage::process()
{
    const auto input = get_source();
    const auto destination = get_destination();
    if (!input || !destination || iterations_ == 0) {
        return;
    }
    if (size_ <= tile_size && input->get_width() == destination->get_width()
        && input->get_height() == destination->get_height()) {
        process_tiles(input, destination);
        return;
    }
    const std::uint64_t run = run_length(size_);
    run_line_pairs(get_command_queue(), input, destination, iterations_,
        [&](const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to, bool vertical) {
            // Blocks along the lines: an extent rounded up across the runs would launch mostly
            // items with no run.
            CommandEncoder::Size runs = size_of(to);
            std::uint64_t& along = vertical ? runs.height : runs.width;
            // Rounds up so that a last, partly filled run still gets an item: 100 texels in runs
            // of 48 give (100 + 47) / 48 = 3.
            along = (along + run - 1) / run;
            execute(runs, vertical ? CommandEncoder::Size{32, 1, 1} : CommandEncoder::Size{1, 32, 1},
                [&](CommandEncoder& encoder) {
                    encoder.set_from(0, from, to, static_cast<std::int32_t>(size_),
                        std::int32_t{vertical ? 1 : 0}, static_cast<std::int32_t>(run));
                });
        });
}

void SaturationAverage::process_tiles(
    const std::shared_ptr<TextureHolder>& input, const std::shared_ptr<TextureHolder>& destination)
{
    if (!tile_) {
        tile_ = std::make_shared<Function>(
            get_command_queue(), "kernel_saturation_average_tile", get_wait_completed(), get_library_path());
    }
    // Iterations take turns between the destination and a texture of its own, so that no launch
    // reads what it writes; the last lands in the destination, or is copied there when the
    // destination was the source of an odd number of iterations.
    const bool in_place = input == destination;
    std::shared_ptr<TextureHolder> other;
    if (iterations_ > 1 || in_place) {
        other = TexturePool::instance().acquire(get_command_queue(), destination->get_desc());
    }
    // The near launch leaves blocks unwritten, so it may only write straight into the destination.
    // With more iterations, or in place, the result would pass through a pooled texture whose
    // skipped blocks hold no result of this call.
    if (near_.peaks && iterations_ == 1 && !in_place) {
        if (!tile_near_) {
            tile_near_ = std::make_shared<Function>(
                get_command_queue(), "kernel_saturation_average_tile_near", get_wait_completed(), get_library_path());
        }
        CommandEncoder::Size runs = size_of(destination);
        runs.width = (runs.width + 15) / 16;
        tile_near_->execute(runs, {4, 32, 1}, [&](CommandEncoder& encoder) {
            encoder.set_from(0, input, destination, static_cast<std::int32_t>(size_), near_.peaks,
                math::int4{static_cast<std::int32_t>(near_.runs), static_cast<std::int32_t>(near_.stride),
                    static_cast<std::int32_t>(near_.items), 0},
                math::int2{near_.reach_x, near_.reach_y}, near_.least);
        });
        return;
    }
    std::shared_ptr<TextureHolder> from = input;
    for (std::uint64_t i = 0; i < iterations_; ++i) {
        // Counted back from the end when the textures differ, so the last launch hits the
        // destination: 3 iterations write destination, other, destination. In place the first
        // launch must avoid the destination it reads, so the order starts with other: 2 iterations
        // end in the destination, 3 end in other.
        const bool into_destination = in_place ? i % 2 == 1 : (iterations_ - 1 - i) % 2 == 0;
        const auto& to = into_destination ? destination : other;
        CommandEncoder::Size runs = size_of(to);
        runs.width = (runs.width + 15) / 16;
        tile_->execute(runs, {4, 32, 1}, [&](CommandEncoder& encoder) {
            encoder.set_from(0, from, to, static_cast<std::int32_t>(size_));
        });
        from = to;
    }
    // True only in place with an odd count.
    if (from != destination) {
        PassKernel(get_command_queue(), from, destination, get_wait_completed(), get_library_path()).process();
    }
}

} // namespace velgrane
