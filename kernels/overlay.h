#pragma once

#include "gpu/kernel.h"
#include "gpu/kernels/shared_enums.h"
#include "gpu/vector_types.h"
#include "kernels/film_kernel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velgrane {

// How an overlay is laid: its opacity and mirroring.
struct OverlayOptions {
    float opacity = 1.0f;
    bool is_h_flipped = false;
    bool is_v_flipped = false;
};

// Lays an image over the frame, resampled to fit inside the destination with its aspect ratio
// kept and centred, composited with its alpha and the opacity. The fit is remade whenever the
// overlay or the destination is set. Without a fitted overlay (no image, no destination yet,
// or an image too thin to keep a pixel) the frame passes through.
class OverlayKernel : public Kernel {
public:
    using Options = OverlayOptions;

    OverlayKernel(const void* command_queue, std::shared_ptr<TextureHolder> source = {},
        std::shared_ptr<TextureHolder> destination = {}, std::shared_ptr<TextureHolder> overlay = {},
        Options options = {}, int interpolation_mode = VLGR_Bilinear,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void set_overlay(const std::shared_ptr<TextureHolder>& overlay);
    void set_destination(const std::shared_ptr<TextureHolder>& destination) override;
    void setup(CommandEncoder& encoder) override;
    using Kernel::process;
    void process() override;

    const std::shared_ptr<TextureHolder>& get_fitted_overlay() const { return fitted_overlay_; }
    math::float2 get_offset() const { return offset_; }

    // The overlay's size scaled by min(destination / overlay) per axis, truncated, and the
    // offset that centres it (horizontally when its width differs from the destination's,
    // else vertically).
    struct Fit {
        std::uint64_t width = 0;
        std::uint64_t height = 0;
        math::float2 offset{0.0f, 0.0f};
    };
    static Fit fit(std::uint64_t destination_width, std::uint64_t destination_height,
        std::uint64_t overlay_width, std::uint64_t overlay_height);

private:
    void refit();

    std::shared_ptr<TextureHolder> overlay_;
    std::shared_ptr<TextureHolder> fitted_overlay_;
    Options options_;
    int interpolation_mode_;
    math::float2 offset_;
};

} // namespace velgrane
