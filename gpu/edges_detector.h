#pragma once

#include "gpu/kernel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velgrane {

class FastBlur;

// An edge map: the image pre-blurred by a radius set by `detail`, its 3 x 3 luma derivative
// at a sampling distance (red horizontal, green vertical, blue the thresholded product, alpha
// the raw product), post-blurred and resampled into the destination. Source and destination
// may be one texture.
class EdgesDetector : public Kernel {
public:
    struct Options {
        // 0..1: 1 gives the smallest pre-blur (radius 1), 0 the largest (16).
        float detail = 0.0f;
        float post_blur_radius = 0.0f;
        // Sampling distance of the derivative, in source pixels.
        float radius = 0.0f;
        float edge_strength = 0.0f;
    };

    EdgesDetector(const void* command_queue, const Options& options, std::shared_ptr<TextureHolder> source = {},
        std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    using Kernel::process;
    // Without a source or a destination does nothing.
    void process() override;
    // The edge map before its resample into the destination: at the source's size, from the
    // texture pool, for a reader that takes the resample into its own reads (tex2D_bilinear at
    // the destination's size). Null without a source.
    std::shared_ptr<TextureHolder> process_before_resample();
    // The steps of process_before_resample, for a reader that runs the post-blur in its own
    // launch: the map before its post-blur (a half texture of the pool at the source's size,
    // null without a source), and the post-blur that process_before_resample runs on it.
    std::shared_ptr<TextureHolder> process_before_post_blur();
    std::unique_ptr<FastBlur> post_blur() const;

    // Blocks of the derivative for a sampling distance of `radius`, in runs of 16 texels by rows:
    // 64 x 16 texels when the tile of their reads fits the kernel's shared arrays (a taller
    // block reads fewer rows of tile a texel), else 64 x 8.
    static CommandEncoder::Size derivative_block(float radius);
    // Items a block (runs of 16 texels) of the one launch that blurs and takes the derivative,
    // for a blur of this reach (its largest pair offset), a sampling distance of `radius` and a
    // source this wide; 0 where the widest strip's shared arrays would not fit, and the map takes
    // two launches.
    static std::uint64_t stream_items(float blur_reach, float radius, std::uint64_t width);

private:
    Options options_;
};

} // namespace velgrane
