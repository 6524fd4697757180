/*
 * Builds a halation glow from a reduced copy of the frame and lays it over the source. The base
 * resampler fills the working copy, a dilated mask is made from the source, and a contrast pass
 * writes the halation texture, which is blurred twice. The layer kernel then combines the source
 * with these three textures into the frame's destination. The base class's destination is the
 * working copy, while the public destination is kept separately, so the two must not be mixed up.
 * Work textures live for one process call.
 */
#include "kernels/halation.h"

#include "gpu/function.h"
#include "gpu/gaussian_blur.h"
#include "gpu/intermediate_format.h"
#include "gpu/morph_kernel.h"
#include "gpu/texture_holder.h"
#include "gpu/vector_types.h"
#include "kernels/halation_erosion.h"
#include "kernels/texel_lanes.h"
#include "kernels/working_copy.h"

#include <cmath>

namespace velgrane {

namespace {

// Red and green spread in an exponential domain, steeper for red; blue and alpha stay linear.
ChannelTransform exponential_domain(float red_slope, float green_slope, float blue_slope)
{
    ChannelTransform transform;
    transform.type = VLGR_log_linear;
    transform.slope = {red_slope, green_slope, blue_slope, 0.0f};
    transform.offset = {1.0f, 1.0f, 1.0f, 0.0f};
    transform.enabled = {1u, 1u, 0u, 0u};
    transform.direction = VLGR_Forward;
    transform.split_enabled = true;
    transform.merge_enabled = true;
    return transform;
}

float scattering_amp(const states::Halation& options)
{
    // The amplitude is 1 at the slider's minimum and falls as power rises: one unit above the
    // minimum gives 1/2, three units give 1/4.
    return 1.0f / (map_value(options.power) - options.power.out_min + 1.0f);
}

} // namespace

void make_dilated_halation_mask(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
    const std::shared_ptr<TextureHolder>& mask, std::uint64_t size, float low, float high, bool wait_until_completed,
    const std::string& library_path)
{
    static_assert(intermediate_pixel_format == TextureDesc::rgba16float,
        "the mask's row pass leaves its taps unrounded for the half-float rows it writes");
    Function rows(command_queue, "kernel_halation_mask_dilate_rows", wait_until_completed, library_path);
    Function columns(command_queue, "kernel_dilate_runs", wait_until_completed, library_path);
    // Only the row pass receives low and high, so the exposure limits are applied once; the column
    // pass merely spreads its input vertically by the same size.
    run_line_pairs(command_queue, source, mask, 1,
        [&](const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to, bool vertical) {
            if (vertical) {
                columns.execute(line_runs_extent(to, true), line_runs_block(true), [&](CommandEncoder& encoder) {
                    encoder.set_from(0, from, to, static_cast<std::int32_t>(size), math::int2{0, 1});
                });
                return;
            }
            rows.execute(line_runs_extent(to, false), line_runs_block(false), [&](CommandEncoder& encoder) {
                encoder.set_from(0, from, to, static_cast<std::int32_t>(size), low, high);
            });
        });
}

HalationKernel::HalationKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : ResampleKernel(command_queue, std::move(source), {}, VLGR_Bilinear, wait_until_completed, library_path),
      state_(state), frame_destination_(std::move(destination))
{
    // The qualified call reaches the base's own destination; the override in this class would
    // replace the frame's destination instead.
    ResampleKernel::set_destination(resampled_);
    set_state(state);

    // The lambda takes the address of the member, not its value, because contrast_ is still empty
    // while its callback is being built. It is dereferenced at launch, when the kernel exists and
    // has a destination to size the launch by.
    const auto edges = [this](const std::shared_ptr<Kernel>* kernel) {
        return [this, kernel](CommandEncoder& encoder) {
            const auto& exposure = state_.halation_options.exposure;
            encoder.set_from(film_kernel_first_argument, map_value(exposure.low), map_value(exposure.high));
            return size_of((*kernel)->get_destination());
        };
    };
    contrast_ = make_inner_kernel(*this, "kernel_halation_contrast", edges(&contrast_));
    layer_ = std::make_shared<TexelLanesKernel>(
        command_queue, "kernel_halation_layer", nullptr, nullptr, wait_until_completed, library_path);
    // The arguments are read at launch, after process_until_layer has filled the three work
    // textures. The placeholder must come first, as the overscan mask is bound even when none was
    // set.
    layer_->set_setup_callback([this](CommandEncoder& encoder) {
        const auto& options = state_.halation_options;
        make_overscan_placeholder();
        const float p = map_value(options.power);
        encoder.set_from(film_kernel_first_argument, resampled_, halation_, halation_mask_,
            options.mask_view.mode, map_value(options.opacity), map_value(options.exposure.threshold),
            map_value(options.exposure.low), map_value(options.exposure.high),
            map_value(options.global_diffusion), scattering_amp(options),
            map_value(options.blue_compensation), p, overscan_mask_);
        return size_of(layer_->get_destination());
    });
}

HalationKernel::~HalationKernel() = default;

void HalationKernel::set_state(const State& state) { state_ = state; }

void HalationKernel::set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) { overscan_mask_ = mask; }

const std::shared_ptr<TextureHolder>& HalationKernel::get_overscan_mask() const { return overscan_mask_; }

std::shared_ptr<TextureHolder>& HalationKernel::get_destination() { return frame_destination_; }

void HalationKernel::set_destination(const std::shared_ptr<TextureHolder>& destination)
{
    frame_destination_ = destination;
}

void HalationKernel::release_work_textures()
{
    resampled_.reset();
    halation_.reset();
    halation_mask_.reset();
    // resampled_ is empty by now, so this makes the base drop its reference too; otherwise the
    // working copy would stay alive.
    ResampleKernel::set_destination(resampled_);
}

void HalationKernel::make_overscan_placeholder()
{
    // The placeholder is stored as the mask itself, so it is made once and get_overscan_mask
    // returns it from then on, until another mask is set.
    if (!overscan_mask_) {
        TextureDesc desc = get_source()->get_desc();
        desc.width = 1;
        desc.height = 1;
        overscan_mask_ = TextureHolder::Make(get_command_queue(), desc);
    }
}

// Binds the layer's inputs from an index the caller picks, leaving out the exposure values and the
// power that layer_ binds. The work textures must still be there, so it belongs after
// process_until_layer and before they are released.
int HalationKernel::set_layer_inputs(CommandEncoder& encoder, int index)
{
    const auto& options = state_.halation_options;
    make_overscan_placeholder();
    return encoder.set_from(index, resampled_, halation_, halation_mask_, options.mask_view.mode,
        map_value(options.opacity), map_value(options.global_diffusion), scattering_amp(options),
        map_value(options.blue_compensation), overscan_mask_);
}

void HalationKernel::process()
{
    // Without a source there is no size to work at: the base pass runs with its destination
    // emptied and the layer is not launched.
    if (!get_source()) {
        release_work_textures();
        resample_to_own_destination();
        return;
    }
    process_until_layer();
    layer_->process(get_source(), frame_destination_);
    release_work_textures();
}

// Leaves the working copy, halation and mask ready for the layer and does not release them; that
// is up to the caller. Textures left from an earlier call are reused when needs_work_texture
// accepts them for the current size.
void HalationKernel::process_until_layer()
{
    const auto& options = state_.halation_options;
    const auto source = get_source();
    const WorkingSize size = working_size(*source, options.basic_size);
    if (needs_work_texture(resampled_, size)) {
        resampled_ = make_work_texture(*source, size, source->get_pixel_format());
    }
    if (needs_work_texture(halation_, size)) {
        halation_ = make_work_texture(*source, size, source->get_pixel_format());
    }
    if (needs_work_texture(halation_mask_, size)) {
        halation_mask_ = make_work_texture(*source, size, TextureDesc::rgba16float);
    }
    ResampleKernel::set_destination(resampled_);

    const void* queue = get_command_queue();
    const bool wait = get_wait_completed();
    const std::string& library = get_library_path();
    const float p = map_value(options.power);
    const float o = map_value(options.smoothness);
    const float high = map_value(options.exposure.high);

    resample_to_own_destination();
    // The erosion is read only by the blend after it: laid over the copy as it is made (the
    // halation texture is written first by the contrast pass below).
    resampled_ = soften_working_copy(queue, resampled_, resampled_, 1, o, VLGR_Normal, VLGR_Bicubic, wait, library);
    // The softening returns the texture to go on with, so the base must be pointed at it again.
    ResampleKernel::set_destination(resampled_);
    // The dilation grows in whole steps as the high limit drops: 1.0 gives 4, 0.5 gives floor(1.5)
    // + 4 = 5, and 0 gives 7.
    const auto dilation = static_cast<std::uint64_t>(std::trunc(std::floor((1.0f - high) * 3.0f))) + 4;
    // The mask is read only by its dilation.
    make_dilated_halation_mask(queue, source, halation_mask_, dilation, map_value(options.exposure.low), high, wait, library);

    // The local radius is scaled by working height over basic size, so it follows the working
    // resolution; the global term is added unscaled. With local diffusion 2, smoothness 0.6, k of
    // 1 and no global diffusion, red gets 2 * 1.2 = 2.4, and a hue of 0.5 gives green 1.2.
    const float k = static_cast<float>(resampled_->get_height()) / options.basic_size;
    const float red_radius = map_value(options.local_diffusion) * (o / 3.0f + 1.0f) * k
        + 0.7734f * map_value(options.global_diffusion);
    const float green_radius = red_radius * map_value(options.hue);

    {
        // The transform and radius given here are replaced before the first run. One blur object
        // then serves three runs: the mask and the halation with steep slopes, then the halation
        // again with gentler slopes and radii widened by p + 1. At p = 1 the steep red slope is
        // 12.7 and the last radii are doubled.
        ChannelTransform identity;
        identity.direction = VLGR_None;
        GaussianBlur blur(queue, resampled_, halation_,
            std::array<float, 4>{raw_value(options.local_diffusion), 0.0f, 0.0f, 0.0f}, identity,
            VLGR_ADDRESS_CLAMP, 1e-8f, wait, library);
        blur.set_transform(exponential_domain(6.35f * (p + 1.0f), 4.35f * (p + 1.0f), 4.0f));
        blur.set_radius({red_radius, green_radius, 0.0f, 0.0f});
        blur.process(halation_mask_, halation_mask_);
        // Reads the working copy as first softened and gives the halation texture its first
        // content, so it has to run before the blurs of that texture and before the second
        // softening below.
        contrast_->process(resampled_, halation_);
        blur.process(halation_, halation_);
        blur.set_transform(exponential_domain(3.35f, 2.35f, 1.0f));
        blur.set_radius({red_radius * (p + 1.0f), green_radius * (p + 1.0f), 0.0f, 0.0f});
        blur.process(halation_, halation_);
    }

    // The second softening works against the source, and its result is what the layer reads as the
    // working copy.
    resampled_ = soften_working_copy(queue, resampled_, source, 1, o, VLGR_Normal, VLGR_Bicubic, wait, library);
    ResampleKernel::set_destination(resampled_);
}

} // namespace velgrane
