/*
 * Softens the source into the destination, then adds grain to the destination in place. Both steps
 * take their strength from the same grain options, and the size-dependent factors are worked out
 * from the destination at each run. The soften has to come first, since the grain launch reads its
 * result.
 */
#include "kernels/scan_grain.h"

#include "gpu/fast_blur.h"
#include "gpu/optical_resolution.h"
#include "gpu/texture_holder.h"
#include "state/value_types.h"

#include <algorithm>
#include <random>

namespace velgrane {

namespace {

// The scan grain's own random source, seeded once from the platform's random device, drawn
// only by the processing worker.
float draw_timer()
{
    // Function statics keep one sequence running across all kernels, so successive launches get
    // fresh values. The engine has no lock, hence the single drawing thread.
    static std::mt19937 engine{std::random_device{}()};
    static std::uniform_real_distribution<double> distribution(0.0, 1.0);
    return static_cast<float>(distribution(engine));
}

} // namespace

float scan_grain_scale(const states::Grain& grain, std::uint64_t width, std::uint64_t height)
{
    // The larger ratio wins: 3840 x 1080 gives max(2, 1) = 2, and so twice the scale of a 1920 x
    // 1080 frame.
    const float f2 = std::max(static_cast<float>(width) / 1920.0f, static_cast<float>(height) / 1080.0f);
    return map_unit(grain.scale) * 2.4f * f2;
}

float scan_grain_blur_radius(const states::Grain& grain, double scale_factor)
{
    const float base = map_unit(grain.scale) * map_value(grain.resolution_factor)
        / static_cast<float>(scale_factor);
    // A negative base is clamped to 0, giving a radius of 0. scale_factor is a divisor and must
    // not be 0.
    return std::max(0.0f, base) * 1.87f * grain_curve(grain.amount);
}

ScanGrainKernel::ScanGrainKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_scan_grain", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      state_(state),
      canvas_(state.grain_options.canvas_size)
{
    update(state);
}

// Replaces the state and the grain options derived from it; canvas_ keeps the size given at
// construction.
void ScanGrainKernel::update(const State& state)
{
    state_ = state;
    options_ = film_grain_options(state_);
}

void ScanGrainKernel::process()
{
    const std::shared_ptr<TextureHolder> source = get_source();
    const std::shared_ptr<TextureHolder> destination = get_destination();
    if (!source || !destination) {
        return;
    }
    const void* queue = get_command_queue();
    const bool wait = get_wait_completed();
    const std::string& library = get_library_path();
    const states::Grain& grain = state_.grain_options;
    const std::uint64_t width = destination->get_width();
    const std::uint64_t height = destination->get_height();

    const float radius = scan_grain_blur_radius(grain, grain_scale_factor(canvas_, width, height));
    if (grain.resolution_type != 0) {
        FastBlur(queue, source, destination, radius, wait, library).process();
    } else {
        OpticalResolution(queue, radius, ChannelTransform{}, 0, wait, library).process(source, destination);
    }

    execute([&](CommandEncoder& encoder) {
        // The destination is bound as both input and output because it already holds the softened
        // picture.
        encoder.set_from(0, destination, destination, scan_grain_scale(grain, width, height),
            grain_curve(grain.amount) * 0.5f, grain_curve(grain.shadows), grain_curve(grain.midtones),
            grain_curve(grain.highlights), options_.cluster_size, options_.colored != 0,
            options_.color, options_.rotation, draw_timer());
        return size_of(destination);
    });
}

} // namespace velgrane
