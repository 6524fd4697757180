#pragma once

#include "gpu/kernel.h"
#include "gpu/kernels/shared_enums.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velgrane {

// The kernel of an interpolation mode (VLGR_InterpolationMode, 0..3); std::out_of_range for
// any other mode.
const std::string& resample_kernel_name(int mode);

// Whether the bicubic resize from a source width into a destination width takes runs of
// outputs (kernel_bicubic_runs): a reduction by two to 2.25, corner to corner.
bool bicubic_takes_runs(std::uint64_t source_width, std::uint64_t destination_width);

// Resizes the source into the destination's size through one filter; the filter lives only in
// the kernel name.
class ResampleKernel : public Kernel {
public:
    ResampleKernel(const void* command_queue, std::shared_ptr<TextureHolder> source = {},
        std::shared_ptr<TextureHolder> destination = {}, int mode = VLGR_Bilinear,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    using Kernel::process;
    // The bilinear filter launches in runs of outputs at every size, and so does the bicubic
    // reduction by about two; the other bicubic sizes and the box average launch in blocks that
    // share a tile of the source, and the smooth bicubic texel by texel.
    void process() override;

protected:
    // One launch into this kernel's own destination, for a subclass whose get_destination()
    // names another texture (a pass that resamples into its working copy).
    void resample_to_own_destination();

private:
    // In blocks that share a tile of the source, or in runs where the filter and sizes take them.
    void launch(const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination,
        bool with_setup);

    // One item per run of outputs (run.width columns, run.height rows) of a runs kernel, in small
    // blocks, so that a frame's few thousand runs still spread over every core.
    void launch_runs(const char* name, const CommandEncoder::Size& run, const CommandEncoder::Size& block,
        const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination,
        bool with_setup);
    // The kernel of this mode's fast path (a mode has one), made on its first launch.
    Function& fast_kernel(const char* name);

    int mode_;
    std::unique_ptr<Function> fast_;
};

} // namespace velgrane
