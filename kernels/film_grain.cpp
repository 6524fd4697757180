/*
 * Adds film grain to a frame in up to three passes. FilmGrainKernel::process() first softens the
 * source into the destination when the blur radius is above 0, then has FilmGrainGenerator fill a
 * pooled grain texture sized from the canvas, and last lets FilmGrainKernelImpl combine that
 * texture with the frame. The order matters, because the last pass reads what the earlier ones
 * wrote. The free functions turn the grain section's sliders into the sizes, strengths and radius
 * these passes use.
 */
#include "kernels/film_grain.h"

#include "gpu/fast_blur.h"
#include "gpu/optical_resolution.h"
#include "gpu/texture_holder.h"
#include "gpu/texture_pool.h"
#include "state/value_types.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace velgrane {

namespace {

// The generator's random source: seeded once from the platform's random device, drawn only by
// the processing worker.
float draw_timer()
{
    // The engine persists between calls, so each generator setup takes the next value of one
    // sequence. Rounding to float can turn a double just below 1 into exactly 1.
    static std::mt19937 engine{std::random_device{}()};
    static std::uniform_real_distribution<double> distribution(0.0, 1.0);
    return static_cast<float>(distribution(engine));
}

} // namespace

FilmGrainGenerator::FilmGrainGenerator(const void* command_queue, const Options& options,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : TexelLanesKernel(command_queue, "kernel_film_grain_generator", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      options_(options)
{
}

void FilmGrainGenerator::setup(CommandEncoder& encoder)
{
    encoder.set_from(film_kernel_first_argument, options_.is_clustered != 0, options_.cluster_size,
        options_.scale, options_.colored != 0, options_.color, options_.rotation, draw_timer());
}

FilmGrainGenerator::Options film_grain_options(const State& state)
{
    const states::Grain& grain = state.grain_options;
    FilmGrainGenerator::Options options;
    options.is_clustered = 1;
    options.cluster_size = grain.cluster_size;
    // Clamped for the generator, so 2.0 becomes 1.4; the resampler gets map_value() of the same
    // slider without this limit.
    options.scale = std::clamp(raw_value(grain.scale), 0.5f, 1.4f);
    options.colored = 1;
    options.color = grain.is_colored ? map_unit(grain.color) : 1.0f;
    options.rotation = grain.rotation;
    return options;
}

float grain_curve(const states::RangeValue& range)
{
    const float u = map_unit(range);
    // Maps 0 to 0.2, 0.5 to 0.2 + 0.34 + 0.03 = 0.57 and 1 to 1, so a slider at zero still leaves
    // some strength.
    return 0.2f + 0.68f * u + 0.12f * u * u;
}

double grain_scale_factor(const states::Grain::CanvasSize& canvas, std::uint64_t width,
    std::uint64_t height)
{
    // Taking the larger ratio makes the scaled frame cover the canvas on both axes. A 3000 x 1000
    // canvas over a 1000 x 500 frame gives max(3, 2) = 3. Neither width nor height may be 0.
    return std::max(static_cast<double>(canvas.width) / static_cast<double>(width),
        static_cast<double>(canvas.height) / static_cast<double>(height));
}

Extent film_grain_texture_size(const states::Grain::CanvasSize& canvas, std::uint64_t width,
    std::uint64_t height, const Extent& max_size)
{
    const double f = grain_scale_factor(canvas, width, height);
    const auto axis = [f](std::uint64_t size, std::uint64_t limit) {
        // In that example the size is 3000 x 1500; a limit of 2048 cuts only the width, to 2048,
        // as each axis is capped by itself.
        return static_cast<std::uint64_t>(
            std::trunc(std::min(static_cast<double>(size) * f, static_cast<double>(limit))));
    };
    return Extent{axis(width, max_size.width), axis(height, max_size.height), 1};
}

float film_grain_blur_radius(const states::Grain& grain, double scale_factor)
{
    const float a = map_unit(grain.amount);
    const float k = grain.resolution_type == 1 ? 1.2f : 1.6f;
    // Dividing by the scale factor shrinks the radius on frames smaller than the canvas. With a
    // base of 1, a full amount and resolution type 1 the result is 1.2 * 1.05 = 1.26; at amount 0
    // it is still 0.06, so it takes a base of 0 or less to turn softening off.
    const float base = map_unit(grain.scale) * map_value(grain.resolution_factor)
        / static_cast<float>(scale_factor);
    return std::max(0.0f, base) * k * (0.3f * a * a + 0.7f * a + 0.05f);
}

namespace impl {

FilmGrainKernelImpl::FilmGrainKernelImpl(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    std::shared_ptr<TextureHolder> grain_texture, std::shared_ptr<TextureHolder> overscan_mask,
    bool wait_until_completed, std::string library_path)
    : TexelLanesKernel(command_queue, "kernel_film_grain_resampler", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      state_(state),
      grain_texture_(std::move(grain_texture)),
      overscan_mask_(std::move(overscan_mask))
{
}

void FilmGrainKernelImpl::setup(CommandEncoder& encoder)
{
    // Made on the first setup and kept in the member, since the mask argument is bound even
    // without an overscan mask.
    if (!overscan_mask_) {
        TextureDesc desc = get_source()->get_desc();
        desc.width = 1;
        desc.height = 1;
        overscan_mask_ = TextureHolder::Make(get_command_queue(), desc);
    }
    const states::Grain& grain = state_.grain_options;
    encoder.set(input_ ? input_ : get_source(), 0);
    encoder.set(get_destination(), 1);
    encoder.set_from(film_kernel_first_argument, grain_texture_, map_value(grain.scale),
        grain_curve(grain.amount), grain_curve(grain.shadows), grain_curve(grain.midtones),
        grain_curve(grain.highlights), overscan_mask_);
}

} // namespace impl

FilmGrainKernel::FilmGrainKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_velgrane_pass", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      state_(state),
      canvas_(state.grain_options.canvas_size)
{
    update(state);
}

void FilmGrainKernel::update(const State& state)
{
    // canvas_ is not refreshed here: it keeps the size given at construction, and process()
    // derives the scale factor and the texture size from that one.
    state_ = state;
    options_ = film_grain_options(state_);
}

void FilmGrainKernel::setup(CommandEncoder&) {}

void FilmGrainKernel::process()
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

    const float radius = film_grain_blur_radius(grain, grain_scale_factor(canvas_, width, height));
    const bool softened = radius > 0.0f;
    if (softened) {
        if (grain.resolution_type != 0) {
            FastBlur(queue, source, destination, radius, wait, library).process();
        } else {
            OpticalResolution(queue, radius, ChannelTransform{}, 0, wait, library).process(source, destination);
        }
    }

    TextureDesc desc = destination->get_desc();
    const Extent size = film_grain_texture_size(canvas_, width, height, get_max_texture_size(TextureDesc::type_2d));
    desc.width = size.width;
    desc.height = size.height;
    desc.pixel_format = TextureDesc::rgba16float;
    desc.mem_flags = 8;
    std::shared_ptr<TextureHolder> grain_texture = TexturePool::instance().acquire(queue, desc);

    FilmGrainGenerator(queue, options_, source, grain_texture, wait, library).process();

    impl::FilmGrainKernelImpl resampler(
        queue, state_, source, destination, grain_texture, get_overscan_mask(), wait, library);
    // After softening, the frame to use is in the destination, so the resampler then reads and
    // writes the same texture.
    resampler.set_input(softened ? destination : source);
    resampler.process();
}

} // namespace velgrane
