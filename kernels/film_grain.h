#pragma once

#include "gpu/extent.h"
#include "gpu/kernel.h"
#include "gpu/overscan_mask.h"
#include "kernels/film_kernel.h"
#include "kernels/texel_lanes.h"
#include "state/state.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velgrane {

// Fills a grain canvas with procedural noise, texel_lanes texels of a row per work item; the
// source frame's luma weighs the first channel's two noises.
class FilmGrainGenerator : public TexelLanesKernel {
public:
    struct Options {
        std::int32_t is_clustered = 1;
        float cluster_size = 1.6f;
        float scale = 1.0f;
        std::int32_t colored = 1;
        float color = 1.0f;
        float rotation = 1.0f;
    };

    FilmGrainGenerator(const void* command_queue, const Options& options,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    // Binds the options and one draw of the process-wide random source as the timer.
    void setup(CommandEncoder& encoder) override;
    const Options& get_options() const { return options_; }

private:
    Options options_;
};

// The generator's options of a state.
FilmGrainGenerator::Options film_grain_options(const State& state);

// The grain curve of a slider: 0.2 + 0.68 u + 0.12 u^2 of its map_unit u.
float grain_curve(const states::RangeValue& range);

// How much larger the canvas is than the frame: the larger of the two axes' ratios, in double
// precision, so a canvas height that the frame's height divides gives back that height.
double grain_scale_factor(const states::Grain::CanvasSize& canvas, std::uint64_t width,
    std::uint64_t height);

// The grain texture of a frame: its size times the scale factor, truncated, each axis capped at
// the device's largest 2D texture.
Extent film_grain_texture_size(const states::Grain::CanvasSize& canvas, std::uint64_t width,
    std::uint64_t height, const Extent& max_size);

// Radius of the blur that softens the frame before the grain: zero or less means none.
float film_grain_blur_radius(const states::Grain& grain, double scale_factor);

namespace impl {

// Lays the grain canvas over the frame with a strength per tonal zone, masked by the overscan
// mask when one is set; texel_lanes texels of a row per work item.
class FilmGrainKernelImpl : public TexelLanesKernel {
public:
    // input: what the resampler reads, the softened frame when the frame was softened, else
    // the source.
    FilmGrainKernelImpl(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
        std::shared_ptr<TextureHolder> grain_texture, std::shared_ptr<TextureHolder> overscan_mask,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void set_input(std::shared_ptr<TextureHolder> input) { input_ = std::move(input); }
    // Binds every argument; without an overscan mask it first makes a 1 x 1 placeholder of the
    // source's descriptor and keeps it.
    void setup(CommandEncoder& encoder) override;

private:
    State state_;
    std::shared_ptr<TextureHolder> grain_texture_;
    std::shared_ptr<TextureHolder> overscan_mask_;
    std::shared_ptr<TextureHolder> input_;
};

} // namespace impl

// Film grain: the frame softened, a grain canvas generated at a size that follows the canvas
// of the state rather than the frame, and the canvas laid over the frame. The grain texture
// comes from the texture pool and goes back to it at the end of each run.
class FilmGrainKernel : public Kernel, public OverscanMask {
public:
    FilmGrainKernel(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    // The canvas size stays the one of the state given to the constructor.
    void update(const State& state);
    void setup(CommandEncoder& encoder) override;
    using Kernel::process;
    // Without a source or a destination does nothing.
    void process() override;

    const FilmGrainGenerator::Options& get_options() const { return options_; }

private:
    State state_;
    states::Grain::CanvasSize canvas_;
    FilmGrainGenerator::Options options_;
};

} // namespace velgrane
