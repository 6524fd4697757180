#pragma once

#include "gpu/function.h"
#include "gpu/kernel.h"
#include "gpu/texture_desc.h"

#include <array>
#include <memory>
#include <string>

namespace velgrane {

class MemoryHolder;

// A whole-image separable blur in two launches: the kernel's taps are folded in pairs into
// bilinear reads, and radii beyond 17 x sqrt(2) are blurred on a copy shrunk by a power of two.
// The input is read at the output's texel coordinates, so at full size source and destination
// are expected to be one size. They may be one texture.
class FastBlur : public Kernel {
public:
    // Weight modes.
    enum WeightMode : int { gaussian = 0, bspline = 1 };

    struct Options {
        std::shared_ptr<MemoryHolder> weights;
        std::shared_ptr<MemoryHolder> offsets;
        int samples = 0;
        // Shrink factor of the working copy: 1, 2, 4, ...
        float scale = 1.0f;
    };

    FastBlur(const void* command_queue, std::shared_ptr<TextureHolder> source,
        std::shared_ptr<TextureHolder> destination, float radius,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    FastBlur(const void* command_queue, std::shared_ptr<TextureHolder> source,
        std::shared_ptr<TextureHolder> destination, float radius, int weight_mode,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    // The kernel unfolded onto the texels of a line: taps at offsets first .. first + count - 1,
    // reach the largest pair offset.
    struct UnfoldedTaps {
        std::shared_ptr<MemoryHolder> weights;
        int first = 0;
        int count = 0;
        float reach = 0.0f;
    };

    void set_radius(float radius);
    const Options& get_options() const { return options_; }
    // For a launch of another kernel that runs the blur's passes itself (at a scale of 1).
    const UnfoldedTaps& get_unfolded_taps() const { return taps_; }
    bool radius_is_zero() const;
    // True when a blur into another texture runs both axes in one launch: the radius's reach
    // fits the launch's shared tile.
    bool blurs_in_one_launch() const { return tile_.items > 0; }

    using Kernel::process;
    // Without a source or a destination does nothing; a radius of 0 copies exactly.
    void process() override;

    // The blur in steps, for a caller that makes the shrunk copy or reads the blurred one itself.
    // The copy the blur works on for a destination: its descriptor, of the destination's size at
    // a scale of 1.
    TextureDesc working_desc(const TextureHolder& destination) const;
    // The shrunk copy of source that process() blurs (the source itself at a scale of 1).
    std::shared_ptr<TextureHolder> shrink(const std::shared_ptr<TextureHolder>& source,
        const TextureHolder& destination);
    // The blur of a copy of working_desc's size, not enlarged: at a scale of 1 written to the
    // destination and returned, else returned in a texture of that size (the input blurred in
    // place, or a texture of the pool), whose bilinear resample to the destination's size is what
    // process() writes there. Empty without an input or a destination.
    std::shared_ptr<TextureHolder> blur_working_copy(const std::shared_ptr<TextureHolder>& input,
        const std::shared_ptr<TextureHolder>& destination);

private:
    void axis_pass(const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to,
        bool columns);
    // Both passes in one launch (kernel_convolve2_tile); from and to are distinct.
    void tile_pass(const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to);

    std::array<float, 4> radius_{};
    Options options_;
    int weight_mode_ = gaussian;
    int radius_limit_ = 17;
    // Items of a launch block along the pass's axis.
    std::uint64_t block_length_ = 128;
    UnfoldedTaps taps_;
    // Blocks of the one-launch blur: items a block (each a run of VLGR_CONVOLVE2_RUN columns) and
    // rows a step; no items where the reach's tile would not fit.
    struct TilePlan {
        std::uint64_t items = 0;
        std::uint64_t step_rows = 0;
    };
    TilePlan tile_;
    // Rows a block of the one-launch blur walks down at most: each block reads the rows its
    // reach takes above and below its chunk again.
    static constexpr std::uint64_t tile_chunk_rows = 1080;
    std::shared_ptr<Function> axis_;
    std::shared_ptr<Function> tile_fn_;
};

} // namespace velgrane
