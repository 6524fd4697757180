#pragma once

#include "gpu/kernel.h"
#include "kernels/film_grain.h"
#include "kernels/film_kernel.h"
#include "state/state.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velgrane {

// Grain computed at the frame's own resolution after the frame is softened, seeded per pixel
// by its colour.
class ScanGrainKernel : public Kernel {
public:
    ScanGrainKernel(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void update(const State& state);
    using Kernel::process;
    // Without a source or a destination does nothing; the soften runs at every radius.
    void process() override;

    const FilmGrainGenerator::Options& get_options() const { return options_; }

private:
    State state_;
    states::Grain::CanvasSize canvas_;
    FilmGrainGenerator::Options options_;
};

// The scale argument of the scan grain kernel: map_unit of the scale slider x 2.4 x the frame's
// size over 1920 x 1080 (the larger axis).
float scan_grain_scale(const states::Grain& grain, std::uint64_t width, std::uint64_t height);

// Radius of the soften before the scan grain.
float scan_grain_blur_radius(const states::Grain& grain, double scale_factor);

} // namespace velgrane
