/*
 * Resizes a texture with the filter its mode selects, choosing how the work is split over items.
 * process() and resample_to_own_destination() both go through launch() when source and destination
 * exist and the mode is not smooth bicubic; launch() then picks runs of outputs or blocks. The
 * with_setup flag separates the two: only process() lets setup() bind further arguments.
 */
#include "gpu/resample_kernel.h"

#include "gpu/kernels/resample_tile.h"

#include <array>
#include <stdexcept>

namespace velgrane {

const std::string& resample_kernel_name(int mode)
{
    // The position in the array is the mode's value, so the order must follow the enum.
    static const std::array<std::string, 4> names = {
        "kernel_bilinear", "kernel_bicubic", "kernel_smooth_bicubic", "kernel_box_average"};
    if (mode < 0 || mode >= static_cast<int>(names.size())) {
        throw std::out_of_range("Unknown interpolation mode: " + std::to_string(mode));
    }
    return names[static_cast<std::size_t>(mode)];
}

bool bicubic_takes_runs(std::uint64_t source_width, std::uint64_t destination_width)
{
    // Neighbouring outputs' positions are (source - 1) / (destination - 1) apart; up to 2.25 the
    // taps of a run of 32 span at most 31 * 2.25 + 5 columns, within VLGR_RESAMPLE_RUN_SPAN.
    if (destination_width < 2 || source_width < 2) {
        // A width of 0 would wrap the unsigned subtractions below, and a width of 1 leaves no
        // spacing to compare.
        return false;
    }
    const std::uint64_t steps = destination_width - 1;
    const std::uint64_t span = source_width - 1;
    // This is 2 <= span / steps <= 2.25 in whole numbers. From 4000 into 2000 columns, 3998 <=
    // 3999 and 15996 <= 17991 hold; into 2001, 4000 <= 3999 fails, and into 1700, 15996 <= 15291
    // fails.
    return 2 * steps <= span && 4 * span <= 9 * steps;
}

ResampleKernel::ResampleKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination, int mode, bool wait_until_completed,
    std::string library_path)
    : Kernel(command_queue, resample_kernel_name(mode), std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      mode_(mode)
{
}

void ResampleKernel::process()
{
    const auto& source = get_source();
    const auto& destination = get_destination();
    if (!source || !destination || mode_ == VLGR_Smooth_Bicubic) {
        Kernel::process();
        return;
    }
    launch(source, destination, true);
}

Function& ResampleKernel::fast_kernel(const char* name)
{
    // The name counts only on the first call; that is enough because mode_ is fixed at
    // construction and each mode passes one name.
    if (!fast_) {
        fast_ = std::make_unique<Function>(get_command_queue(), name, get_wait_completed(), get_library_path());
    }
    // Copied on each launch, so a change of this kernel's wait flag reaches the cached function.
    fast_->set_wait_completed(get_wait_completed());
    return *fast_;
}

void ResampleKernel::launch_runs(const char* name, const CommandEncoder::Size& run,
    const CommandEncoder::Size& block, const std::shared_ptr<TextureHolder>& source,
    const std::shared_ptr<TextureHolder>& destination, bool with_setup)
{
    Function& runs = fast_kernel(name);
    CommandEncoder::Size extent = size_of(destination);
    // Rounded up to cover a partial last run: 1001 columns in runs of 32 take 32 items.
    extent.width = (extent.width + run.width - 1) / run.width;
    extent.height = (extent.height + run.height - 1) / run.height;
    runs.execute(extent, block, [&](CommandEncoder& encoder) {
        encoder.set(source, 0);
        encoder.set(destination, 1);
        if (with_setup) {
            setup(encoder);
        }
    });
}

void ResampleKernel::launch(const std::shared_ptr<TextureHolder>& source,
    const std::shared_ptr<TextureHolder>& destination, bool with_setup)
{
    const CommandEncoder::Size from = size_of(source);
    const CommandEncoder::Size into = size_of(destination);
    // Only the widths decide; a bicubic resize whose width ratio does not fit goes on to the block
    // launch below, whatever its heights.
    if (mode_ == VLGR_Bicubic && bicubic_takes_runs(from.width, into.width)) {
        launch_runs("kernel_bicubic_runs", {VLGR_RESAMPLE_RUN_WIDTH, VLGR_RESAMPLE_RUN_ROWS, 1}, {8, 1, 1}, source,
            destination, with_setup);
        return;
    }
    if (mode_ == VLGR_Bilinear) {
        launch_runs("kernel_bilinear_runs", {VLGR_BILINEAR_RUN_WIDTH, VLGR_BILINEAR_RUN_ROWS, 1}, {1, 1, 1}, source,
            destination, with_setup);
        return;
    }
    const CommandEncoder::Size block{VLGR_RESAMPLE_BLOCK_WIDTH, VLGR_RESAMPLE_BLOCK_HEIGHT, 1};
    execute(size_of(destination), block, [&](CommandEncoder& encoder) {
        encoder.set(source, 0);
        encoder.set(destination, 1);
        if (with_setup) {
            setup(encoder);
        }
    });
}

void ResampleKernel::resample_to_own_destination()
{
    const auto& source = get_source();
    // The qualified call bypasses a subclass's override and yields the texture this kernel itself
    // holds.
    const auto& destination = ResampleKernel::get_destination();
    if (source && destination && mode_ != VLGR_Smooth_Bicubic) {
        launch(source, destination, false);
        return;
    }
    // Reached for the smooth bicubic or when a texture is absent. Arguments are numbered by what
    // is present, so a destination without a source takes index 0, and the launch size comes from
    // the destination, else the source, else the encoder size.
    execute([this](CommandEncoder& encoder) {
        int index = 0;
        const auto& source = get_source();
        const auto& destination = ResampleKernel::get_destination();
        if (source) {
            encoder.set(source, index++);
        }
        if (destination) {
            encoder.set(destination, index++);
        }
        if (destination) {
            return size_of(destination);
        }
        if (source) {
            return size_of(source);
        }
        return get_encoder_size();
    });
}

} // namespace velgrane
