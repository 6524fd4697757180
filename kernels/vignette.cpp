/*
 * Derives the vignette's arguments from the kept state and launches the kernel in blocks of runs.
 * process() hands over to process_runs_in_blocks(), which calls back into setup(), so a state set
 * beforehand takes effect at the next launch.
 */
#include "kernels/vignette.h"

#include "gpu/texture_holder.h"
#include "kernels/overscan_runs.h"

#include <cmath>
#include <cstdint>

namespace velgrane {

namespace {

// Below float's epsilon a transition half width counts as none; the narrow fixed widths keep
// the smooth step away from equal edges.
constexpr float min_half_width = 1.1920929e-7f;

} // namespace

VignetteKernel::VignetteKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : TexelLanesKernel(command_queue, "kernel_vignette", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      state_(state)
{
}

void VignetteKernel::set_state(const State& state) { state_ = state; }

void VignetteKernel::process() { process_runs_in_blocks(*this); }

VignetteKernel::Arguments VignetteKernel::arguments(const states::Vignette& source_options)
{
    states::Vignette options = source_options;
    const bool preview = options.mask_view.mode || options.position.in_progress;
    // While the mask is shown or the centre is being moved, the second gradient slider goes to its
    // minimum, and fixed exposure and opacity replace the user's. Only the local copy changes.
    if (preview) {
        options.gradient[1].value = options.gradient[1].min;
    }
    const float g0 = map_value(options.gradient[0]);
    const float g1 = map_value(options.gradient[1]);
    const bool has_width = std::fabs(g1) > min_half_width;

    Arguments result;
    // Maps coordinates from -1..1 to 0..1, so 0 lands on the middle, 0.5.
    result.center_point = math::float2{(options.position.coord.x.get() + 1.0f) / 2.0f,
        (options.position.coord.y.get() + 1.0f) / 2.0f};
    // With g0 = 0.5 and g1 = 0.2 the transition runs from 0.3 to 0.7; with g1 = 0 it runs from
    // 0.4999 to 0.501.
    result.start_point = g0 - (has_width ? g1 : 0.0001f);
    result.end_point = g0 + (has_width ? g1 : 0.001f);
    result.exposure = preview ? -3.0f : options.exposure.value;
    // Recentres the mapped ratio on zero: 0.5 becomes 0 and 1 becomes 1.
    result.ratio = (map_value(options.ratio) - 0.5f) * 2.0f;
    result.opacity = preview ? 1.0f : map_value(options.opacity);
    return result;
}

void VignetteKernel::setup(CommandEncoder& encoder)
{
    const Arguments a = arguments(state_.vignette_options);
    const auto source_width = static_cast<std::int32_t>(size_of(get_source()).width);
    encoder.set_from(film_kernel_first_argument, a.center_point, a.start_point, a.end_point,
        a.exposure, a.ratio, a.opacity, std::int32_t{0}, std::int32_t{0}, std::int32_t{0},
        std::int32_t{0}, source_width, math::float2{0.0f, 0.0f}, math::float2{1.0f, 1.0f});
}

} // namespace velgrane
