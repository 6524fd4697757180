/*
 * Places the picture inside a film gate, lays the gate over it and publishes a mask of the result
 * for other kernels. The picture is zoomed and shifted into a work texture, optionally vignetted
 * there, and then combined with the gate by one of two launches, depending on whether the gate
 * layer fits within the picture. A turned film orientation is handled by rotating the picture
 * first and rotating the frame and the mask back at the end. When the effect is off or an input or
 * gate is missing, a vignette or plain pass runs instead and no mask is published.
 */
#include "kernels/overscan.h"

#include "assets/gate_repo.h"
#include "gpu/command_encoder.h"
#include "gpu/texture_holder.h"
#include "gpu/texture_pool.h"
#include "gpu/transform_kernel.h"
#include "kernels/overscan_assembler.h"
#include "kernels/overscan_runs.h"
#include "kernels/vignette.h"

#include <cstdint>
#include <utility>

namespace velgrane {

OverscanOverlayKernel::OverscanOverlayKernel(const void* command_queue,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    std::shared_ptr<TextureHolder> overlay, const Options& options, bool wait_until_completed,
    std::string library_path)
    : TexelLanesKernel(command_queue, "kernel_velgrane_overscan_overlay", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      overlay_(std::move(overlay)),
      options_(options)
{
}

void OverscanOverlayKernel::setup(CommandEncoder& encoder)
{
    const auto& destination = get_destination();
    // With either texture missing, offset_ keeps the value of the previous launch. Otherwise it
    // centres the overlay: 1600 columns in 1920 start at 160, and a larger overlay gets a negative
    // offset.
    if (destination && overlay_) {
        offset_ = math::float2{
            (static_cast<float>(destination->get_width()) - static_cast<float>(overlay_->get_width())) / 2.0f,
            (static_cast<float>(destination->get_height()) - static_cast<float>(overlay_->get_height())) / 2.0f};
    }
    encoder.set_from(film_kernel_first_argument, overlay_, options_.opacity, options_.is_h_flipped,
        options_.is_v_flipped, offset_, options_.base_cleared);
}

OverscanGateAndMaskKernel::OverscanGateAndMaskKernel(const void* command_queue,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    std::shared_ptr<TextureHolder> gate, std::shared_ptr<TextureHolder> mask,
    std::shared_ptr<TextureHolder> mask_destination, bool wait_until_completed, std::string library_path)
    : TexelLanesKernel(command_queue, "kernel_overscan_gate_and_mask", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      gate_(std::move(gate)),
      mask_(std::move(mask)),
      mask_destination_(std::move(mask_destination))
{
}

// The gate and its mask share one offset, so the two textures must have been cropped alike before
// they get here.
void OverscanGateAndMaskKernel::setup(CommandEncoder& encoder)
{
    math::float2 offset{0.0f, 0.0f};
    const auto& destination = get_destination();
    if (destination && gate_) {
        offset = math::float2{
            (static_cast<float>(destination->get_width()) - static_cast<float>(gate_->get_width())) / 2.0f,
            (static_cast<float>(destination->get_height()) - static_cast<float>(gate_->get_height())) / 2.0f};
    }
    // Laid at the overlay's default opacity, taken at run time as the overlay takes it.
    encoder.set_from(film_kernel_first_argument, gate_, mask_, mask_destination_, offset, OverscanOverlayKernel::Options{}.opacity);
}

OverscanFrameKernel::OverscanFrameKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination, std::shared_ptr<const GateParts> parts,
    std::shared_ptr<TextureHolder> mask_destination, bool wait_until_completed, std::string library_path)
    : TexelLanesKernel(command_queue, "kernel_overscan_frame", std::move(source), std::move(destination), wait_until_completed,
        std::move(library_path)),
      parts_(std::move(parts)),
      mask_destination_(std::move(mask_destination))
{
}

void OverscanFrameKernel::process() { process_runs_in_blocks(*this); }

void OverscanFrameKernel::setup(CommandEncoder& encoder)
{
    // parts_ is dereferenced without a test, so this kernel must be given non-null parts; the
    // destination may be absent, which leaves the offset at zero.
    const TextureDesc& gate = parts_->desc;
    math::float2 offset{0.0f, 0.0f};
    if (const auto& destination = get_destination()) {
        offset = math::float2{
            (static_cast<float>(destination->get_width()) - static_cast<float>(gate.width)) / 2.0f,
            (static_cast<float>(destination->get_height()) - static_cast<float>(gate.height)) / 2.0f};
    }
    const math::int2 gate_size{static_cast<std::int32_t>(gate.width), static_cast<std::int32_t>(gate.height)};
    // The record goes by value: a frame makes no buffer.
    const int params = encoder.set_from(film_kernel_first_argument, parts_->left, parts_->right, parts_->top,
        parts_->bottom, parts_->left_strip, parts_->right_strip, mask_destination_);
    // set_from returned the next free index. The record takes that one and the remaining arguments
    // start right after it, so this order has to match the device kernel's.
    encoder.set(&parts_->params, sizeof(parts_->params), params);
    encoder.set_from(params + 1, gate_size, offset, OverscanOverlayKernel::Options{}.opacity);
}

OverscanKernel::OverscanKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : PassKernel(command_queue, std::move(source), std::move(destination), wait_until_completed,
        std::move(library_path)),
      impl_(std::make_shared<impl::OverscanKernelImpl>())
{
    // A plain back pointer to the owner, set before update(), which already writes through impl_.
    impl_->kernel = this;
    update(state);
}

void OverscanKernel::update(const State& state) { impl_->state = state; }

// Works out where the picture sits in the gate's window: its zoom, and a shift made of the user's
// offset and the gate's own distance from the centre. The frame passed in must already be turned
// when the film orientation is.
OverscanKernel::Placement OverscanKernel::placement(
    const states::Overscan& options, const GateGeometry& geometry, const TextureDesc& frame)
{
    const math::float2 window = geometry.get_window_size();
    TextureDesc window_desc = frame;
    window_desc.width = static_cast<std::uint64_t>(window.x.get());
    window_desc.height = static_cast<std::uint64_t>(window.y.get());

    Placement p;
    p.g = geometry.get_fit_scale(frame, window_desc);
    p.s = geometry.get_scale(options, frame, window_desc);
    p.z = geometry.get_zoom(options, window_desc, frame);
    p.ox = map_value(options.offset_x);
    p.oy = map_value(options.offset_y);
    // process() has rotated the picture by then, so the offsets given for the unrotated frame
    // trade axes.
    if (options.film_orientation == 1) {
        std::swap(p.ox, p.oy);
    }
    const math::float2 centre = geometry.get_center();
    // Turns the centre into a distance from the middle: 0.52 becomes 0.02. A flipped gate mirrors
    // that distance horizontally, hence the sign change on x alone.
    p.cx = centre.x.get() - 0.5f;
    p.cy = centre.y.get() - 0.5f;
    if (options.flip) {
        p.cx = -p.cx;
    }
    // A window centred in its gate image fits at g = 1, where the scale leaves nothing to fade.
    const float fade = p.g == 1.0f ? 0.0f : (p.g - p.s) / (p.g - 1.0f);
    // Only the horizontal distance fades, from whole at s = 1 to nothing at s = g. With g = 1.5
    // and s = 1.25 the fade is 0.25 / 0.5 = 0.5, so a cx of 0.02 adds 0.01; cy is added in full.
    p.x = p.ox + p.cx * fade;
    p.y = p.oy + p.cy;
    return p;
}

// Starts from the kernel's own source, so it can be called after work on the layer picture has
// begun. Here the vignette needs only its enabled flag, whereas the framed path also asks for
// include.
void OverscanKernel::fall_back()
{
    const State& state = impl_->state;
    if (state.vignette_options.enabled) {
        VignetteKernel(get_command_queue(), state, get_source(), get_destination(), get_wait_completed(),
            get_library_path())
            .process();
        return;
    }
    PassKernel::process();
}

void OverscanKernel::process()
{
    const State& state = impl_->state;
    const void* queue = get_command_queue();
    std::shared_ptr<TextureHolder> picture = get_source();
    const auto destination = get_destination();
    if (!state.overscan.enabled || !picture || !destination) {
        fall_back();
        return;
    }
    const states::Overscan options = state.overscan;
    const auto gate_format = gate_repo::instance().get(hash_id(options.id));
    if (!gate_format) {
        fall_back();
        return;
    }
    const bool turned = options.film_orientation == 1;
    // Done before the descriptor is read, so that all sizes below are those of the turned picture:
    // 1920 x 1080 is handled as 1080 x 1920.
    if (turned) {
        picture = TextureHolder::Rotate90(picture, rotate_anticlockwise);
    }
    const TextureDesc desc = picture->get_desc();
    const auto layer_picture = TexturePool::instance().acquire(queue, desc);
    const Placement p = placement(options, gate_format->geometry, desc);

    TransformKernel::Options transform;
    // The transform takes the opposite sign to the placement, and one zoom on both axes keeps the
    // aspect ratio.
    transform.x = -p.x;
    transform.y = -p.y;
    transform.scale_x = p.z;
    transform.scale_y = p.z;
    TransformKernel(queue, transform, picture, layer_picture, default_wait_until_completed, {}).process();

    if (state.vignette_options.include && state.vignette_options.enabled) {
        // A copy, because the changes below are relative: made on the stored state, they would
        // pile up from frame to frame.
        State framed = state;
        auto& vignette = framed.vignette_options;
        vignette.gradient[0].value *= p.z;
        // Subtracting the user's offset leaves just the gate's off-centre shift, doubled for this
        // coordinate: a faded shift of 0.01 moves it by 0.02.
        vignette.position.coord.x = vignette.position.coord.x.get() + 2.0f * (p.x - p.ox);
        vignette.position.coord.y = vignette.position.coord.y.get() + 2.0f * (p.y - p.oy);
        if (turned) {
            vignette.ratio.value = -vignette.ratio.value;
        }
        VignetteKernel(queue, framed, layer_picture, layer_picture, get_wait_completed(), get_library_path())
            .process();
    }

    const auto parts = OverscanAssembler(layer_picture, gate_format, options).parts();
    // The layer picture is dropped here and the fallback begins again from the untouched source.
    if (!parts) {
        fall_back();
        return;
    }
    // A turned frame is built in a work texture, as it still has to be rotated into the
    // destination; otherwise the destination is written directly.
    const auto framed = turned ? TexturePool::instance().acquire(queue, desc) : destination;
    // The mask is written at every texel and its texture never read, so whatever the texture
    // held cannot reach the mask's users.
    auto published = TexturePool::instance().acquire(queue, framed->get_desc());
    // Both sides must fit; a layer that is larger in even one direction goes through stored
    // textures that can be cropped.
    if (parts->desc.width <= desc.width && parts->desc.height <= desc.height) {
        // A layer within the picture is assembled where the overlay reads it, in the same launch.
        OverscanFrameKernel(queue, layer_picture, framed, parts, published, default_wait_until_completed, {}).process();
    } else {
        const auto layer = OverscanAssembler::assemble(*parts);
        auto gate = layer->gate;
        auto mask = layer->mask;
        const float lw = static_cast<float>(gate->get_width());
        const float lh = static_cast<float>(gate->get_height());
        const float mw = static_cast<float>(desc.width);
        const float mh = static_cast<float>(desc.height);
        // The share of the layer to cut from each end: a height of 1200 over a picture of 1080
        // gives 120 / 1200 / 2 = 0.05, which is 60 rows at the top and 60 at the bottom.
        const float ty = lh > mh ? (lh - mh) / lh / 2.0f : 0.0f;
        if (lw > mw) {
            const float tx = (lw - mw) / lw / 2.0f;
            gate = TextureHolder::Crop(gate, tx, tx, ty, ty);
            mask = TextureHolder::Crop(mask, tx, tx, ty, ty);
        } else {
            // No wider than the picture, so the columns stay whole and the gate kernel's offset
            // centres them.
            gate = TextureHolder::Crop(gate, 0.0f, 0.0f, ty, ty);
            mask = TextureHolder::Crop(mask, 0.0f, 0.0f, ty, ty);
        }
        OverscanGateAndMaskKernel(queue, layer_picture, framed, gate, mask, published, default_wait_until_completed, {})
            .process();
    }

    if (turned) {
        Kernel rotate(queue, "kernel_rotate90", framed, destination, default_wait_until_completed, {});
        rotate.set_setup_callback([](CommandEncoder& encoder) {
            encoder.set(static_cast<std::int32_t>(rotate_clockwise), film_kernel_first_argument);
            return CommandEncoder::Size{};
        });
        rotate.process();
        // The mask has to turn back along with the frame, or its readers would sample it in the
        // wrong orientation.
        published = TextureHolder::Rotate90(published, rotate_clockwise);
    }

    // Stored before the listeners run, because they get no argument and a listener that asks for
    // the mask must find the new one.
    set_overscan_mask(published);
    for (const auto& listener : get_overscan_mask_listeners()) {
        listener();
    }
}

} // namespace velgrane
