#pragma once

#include "gpu/kernel.h"
#include "gpu/kernels/shared_enums.h"

#include <memory>
#include <string>

namespace velgrane {

// Composites an overlay onto the source in one of the blending modes (VLGR_BlendingMode). The
// overlay is first laid over the source by its own alpha; the mode's combination is then mixed
// with the source by the opacity times the mask. Images of another size than the destination
// are read through the interpolation filter (VLGR_InterpolationMode), the mask bicubically.
// Without an overlay the source passes through unchanged.
class BlendKernel : public Kernel {
public:
    // An empty mask stands for a white one: the opacity alone weighs the result.
    BlendKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
        std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> overlay,
        std::shared_ptr<TextureHolder> mask, float opacity, int blend_mode, int interpolation_mode,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    ~BlendKernel() override;

    void set_opacity(float opacity) { opacity_ = opacity; }
    void set_overlay(const std::shared_ptr<TextureHolder>& overlay) { overlay_ = overlay; }

    using Kernel::process;
    void process() override;
    void setup(CommandEncoder& encoder) override;

private:
    std::shared_ptr<TextureHolder> overlay_;
    std::shared_ptr<TextureHolder> mask_;
    float opacity_;
    int blend_mode_;
    int interpolation_mode_;
    bool has_mask_;
};

} // namespace velgrane
