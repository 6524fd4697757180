#pragma once

#include "kernels/overlay.h"

#include <array>
#include <memory>
#include <string>

namespace velgrane {

class MemoryHolder;

// The sixteen false colours, darkest to brightest luminance band, as R, G, B.
const std::array<float, 48>& false_color_palette();

// An exposure check: every pixel takes one of sixteen colours by its luminance. With the scale
// enabled a luminance gradient is laid over the frame first (so the mapping turns it into the
// legend), and the scale's labels over the result.
class FalseColorsKernel : public OverlayKernel {
public:
    FalseColorsKernel(const void* command_queue, std::shared_ptr<TextureHolder> source = {},
        std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    FalseColorsKernel(const void* command_queue, bool scale_enabled,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void set_scale_enabled(bool enabled);
    // Fits the gradient and the scale of the destination's resolution class as well.
    void set_destination(const std::shared_ptr<TextureHolder>& destination) override;
    using OverlayKernel::process;
    void process() override;

    const std::shared_ptr<OverlayKernel>& get_scale_overlay() const { return scale_overlay_; }

    // The overlay options of the false-colour overlays under `overlay::mirror_mode`.
    static OverlayKernel::Options overlay_options();

private:
    std::shared_ptr<MemoryHolder> palette_;
    int levels_ = 16;
    std::shared_ptr<Kernel> false_color_;
    std::shared_ptr<OverlayKernel> scale_overlay_;
    bool scale_enabled_;
};

} // namespace velgrane
