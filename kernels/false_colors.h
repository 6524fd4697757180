#pragma once

#include "kernels/overlay.h"

#include <memory>
#include <string>

namespace velgrane {

// Exposure zones of the frame in false colours, with a gradient legend and a scale.
// Stub: copies its source into its destination until the effect is built (README, "What it
// does not do").
class FalseColorsKernel : public OverlayKernel {
public:
    FalseColorsKernel(const void* command_queue, std::shared_ptr<TextureHolder> source = {},
        std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    FalseColorsKernel(const void* command_queue, bool scale_enabled,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void set_scale_enabled(bool enabled);

private:
    bool scale_enabled_;
};

} // namespace velgrane
