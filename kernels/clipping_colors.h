#pragma once

#include "gpu/kernel.h"
#include "kernels/film_kernel.h"

#include <memory>
#include <string>

namespace velgrane {

// The levels at and beyond which a pixel counts as clipped.
struct ClippingRange {
    float low = 0.0f;
    float high = 1.0f;
};

// Marks the clipped parts of the frame: luminance at or below the low level blue, at or above
// the high level red.
class ClippingColorsKernel : public Kernel {
public:
    using Range = ClippingRange;

    ClippingColorsKernel(const void* command_queue, std::shared_ptr<TextureHolder> source = {},
        std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    ClippingColorsKernel(const void* command_queue, Range range,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void set_range(Range range);
    void setup(CommandEncoder& encoder) override;

private:
    Range range_;
};

} // namespace velgrane
