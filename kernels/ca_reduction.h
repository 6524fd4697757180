#pragma once

#include "gpu/channel_transform.h"
#include "gpu/command_encoder.h"
#include "gpu/resample_kernel.h"
#include "kernels/film_kernel.h"
#include "state/state.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velgrane {

class Function;
class GaussianBlur;

// Chromatic-aberration reduction. The analysis runs on a copy of the frame at most
// `basic_size` pixels high: its bright edges give a fringe mask, its saturation average the
// chroma that replaces the frame's where the mask is strong; only the final pass runs at the
// frame's resolution. The own launch of the base is the bilinear scaling into that copy, so the
// frame destination lives in a member of its own.
class CAReductionKernel : public ResampleKernel {
public:
    CAReductionKernel(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    ~CAReductionKernel() override;

    void set_state(const State& state);

    std::shared_ptr<TextureHolder>& get_destination() override;
    void set_destination(const std::shared_ptr<TextureHolder>& destination) override;

    using ResampleKernel::process;
    // Without a source nothing is launched.
    void process() override;

    struct WorkingSize {
        std::uint64_t width = 0;
        std::uint64_t height = 0;
    };
    // The working copy's size for a source of width x height: scaled by basic_size / height,
    // never up, truncated.
    static WorkingSize working_size(float basic_size, std::uint64_t width, std::uint64_t height);
    // The half width of the chroma averaging for a blur radius of `radius`.
    static std::uint64_t average_size(float radius);
    // The blur of the highlight reference runs in the log domain 2^(12.75 c - 1), so a bright
    // edge keeps its extent instead of being averaged down by its dark side.
    static ChannelTransform highlight_blur_transform();
    // Frame rows a work item of the reduce pass takes: at the default working size (two thirds
    // of the frame's height) four of them share the reads of about four rows of the work
    // textures, where a row alone reads two.
    static constexpr std::uint64_t reduce_rows = 4;
    // The reduce pass's work items over a frame destination, each taking `rows` runs of texels
    // one under the other, launched in blocks of reduce_block (a small block: the runtime keeps
    // each item's rows of taps for the whole block; 16 items measured faster than 64).
    static CommandEncoder::Size reduce_extent(const TextureHolder& destination, std::uint64_t rows);
    static constexpr CommandEncoder::Size reduce_block{4, 4, 1};
    // The least weight argument (before its smoothstep from 0.5) that a run of the dilated mask
    // must reach for the reduce pass to weigh the frame runs reading it: below 0.5 by more than
    // the rounding of the bilinear mixes and of the mask's half-float store (the one-launch mask
    // takes its peaks before it: at most 3 x 2^-12 for channels in [0, 1]), so that the runs it
    // skips weigh 0 throughout.
    static constexpr float fringe_least = 0.499f;
    // Where the peaks of the mask's runs lie in their buffer: `runs` entries a row, strips of
    // `items` runs `stride` columns wide. The one-launch mask (walk_items > 0) writes its own
    // blocks' runs; otherwise a launch of its own takes runs of 16 from column 0.
    struct PeakLayout {
        std::uint64_t runs = 0;
        std::uint64_t stride = 16;
        std::uint64_t items = 1;
    };
    static PeakLayout peak_layout(std::uint64_t walk_items, std::uint64_t width);
    // Columns of a working copy `working_width` wide that the reads of one run of 16 frame
    // texels (of a frame `frame_width` wide) span beyond its first tap: how far from a run above
    // fringe_least the reduce pass may read the chroma average.
    static std::int32_t average_reach(std::uint64_t working_width, std::uint64_t frame_width);
    // Items a block (runs of 16 texels) of the launch that post-blurs the edge map, works out the
    // fringe mask and dilates it, for a post-blur of this reach (its largest pair offset) over a
    // working copy this wide; 0 where its shared array would not fit, and the map's post-blur
    // and the mask take a launch each.
    static std::uint64_t walk_items(float blur_reach, std::uint64_t width);
    // Rows a block of that launch walks down at most: each block blurs the rows the mask's reads
    // take above its chunk again, and shorter chunks give the device more blocks (64 measured
    // faster than 128 at the default working size).
    static constexpr std::uint64_t walk_chunk_rows = 64;
    // Its launch over a mask of width x height in blocks of `items`: strips of items x 16 - 2
    // columns (they overlap by the two mask columns their dilation takes beside them), chunks of
    // at most max_chunk_rows rows, and the rows a chunk takes.
    struct WalkLaunch {
        CommandEncoder::Size extent;
        CommandEncoder::Size block;
        std::uint64_t chunk_rows = 0;
    };
    static WalkLaunch walk_launch(
        std::uint64_t items, std::uint64_t width, std::uint64_t height, std::uint64_t max_chunk_rows = walk_chunk_rows);

private:
    void make_work_textures();

    State state_;
    std::shared_ptr<TextureHolder> frame_destination_;
    std::shared_ptr<TextureHolder> resampled_;
    std::shared_ptr<TextureHolder> blurred_;
    // The edge map before its resample, which the fringe mask takes into its reads.
    std::shared_ptr<TextureHolder> edges_;
    // The dilated fringe mask.
    std::shared_ptr<TextureHolder> ca_path_;
    std::shared_ptr<TextureHolder> average_;
    // What the fringe mask reads as highlights: the blurred copy, or the copy at radius 0.
    std::shared_ptr<TextureHolder> highlights_;
    std::shared_ptr<Function> overlay_;
    std::shared_ptr<Function> walk_;
    std::shared_ptr<Function> reduce_;
    std::shared_ptr<Function> peaks_fn_;
    std::unique_ptr<GaussianBlur> highlight_blur_;
    // While the base launch scales the frame, the base's destination is the working copy.
    bool scaling_ = false;
};

} // namespace velgrane
