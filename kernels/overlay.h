#pragma once

#include "gpu/kernel.h"
#include "gpu/kernels/shared_enums.h"
#include "kernels/film_kernel.h"

#include <memory>
#include <string>

namespace velgrane {

// How an overlay is laid: its opacity and mirroring.
struct OverlayOptions {
    float opacity = 1.0f;
    bool is_h_flipped = false;
    bool is_v_flipped = false;
};

// Lays an image, fitted inside the destination and centred, over the frame.
// Stub: copies its source into its destination until the effect is built (README, "What it
// does not do").
class OverlayKernel : public Kernel {
public:
    using Options = OverlayOptions;

    OverlayKernel(const void* command_queue, std::shared_ptr<TextureHolder> source = {},
        std::shared_ptr<TextureHolder> destination = {}, std::shared_ptr<TextureHolder> overlay = {},
        Options options = {}, int interpolation_mode = VLGR_Bilinear,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void set_overlay(const std::shared_ptr<TextureHolder>& overlay);
    using Kernel::process;
    void process() override;

private:
    std::shared_ptr<TextureHolder> overlay_;
    Options options_;
    int interpolation_mode_;
};

} // namespace velgrane
