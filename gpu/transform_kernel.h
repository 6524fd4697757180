#pragma once

#include "gpu/kernel.h"

#include <memory>
#include <string>

namespace velgrane {

// Redraws the source scaled, offset and turned about its centre; what falls outside the source
// is opaque black. Source and destination may be one texture (rendered through a temporary
// then); without a destination nothing runs.
class TransformKernel : public Kernel {
public:
    struct Options {
        // Offset of the image centre, in fractions of the image.
        float x = 0.0f;
        float y = 0.0f;
        // Radians.
        float angle = 0.0f;
        // 0 or below counts as a very strong shrink.
        float scale_x = 1.0f;
        float scale_y = 1.0f;
    };

    TransformKernel(const void* command_queue, const Options& options, std::shared_ptr<TextureHolder> source = {},
        std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    using Kernel::process;
    void process() override;

private:
    Options options_;
};

} // namespace velgrane
