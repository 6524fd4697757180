/*
 * Paints the frame in sixteen colours by luminance, with an optional legend. The class is itself
 * the overlay that lays the gradient down; an inner kernel does the colour mapping and a second
 * overlay adds the labels. With the scale on, all three write the same destination one after the
 * other, so set_destination must keep them on the same texture.
 */
#include "kernels/false_colors.h"

#include "assets/overlay_image_cache.h"
#include "gpu/memory_holder.h"

namespace velgrane {

const std::array<float, 48>& false_color_palette()
{
    // Three floats a band: band 6, for example, starts at element 18 and is 0.48, 0.70, 0.35. The
    // row count has to agree with levels_, which is bound beside the palette.
    static const std::array<float, 48> palette = {
        0.28f, 0.16f, 0.31f, //
        0.16f, 0.36f, 0.53f, //
        0.22f, 0.48f, 0.61f, //
        0.30f, 0.59f, 0.65f, //
        0.42f, 0.60f, 0.63f, //
        0.51f, 0.55f, 0.48f, //
        0.48f, 0.70f, 0.35f, //
        0.59f, 0.64f, 0.59f, //
        0.84f, 0.53f, 0.50f, //
        0.87f, 0.66f, 0.64f, //
        0.85f, 0.86f, 0.78f, //
        0.95f, 0.93f, 0.52f, //
        1.00f, 0.97f, 0.33f, //
        0.95f, 0.65f, 0.23f, //
        0.93f, 0.27f, 0.18f, //
        0.80f, 0.10f, 0.05f, //
    };
    return palette;
}

OverlayKernel::Options FalseColorsKernel::overlay_options()
{
    // Mode 999 sets the first flag and 1000 the second; any other value leaves both off. The
    // constructor calls this once for each overlay.
    const std::int32_t mode = overlay::mirror_mode.load(std::memory_order_relaxed);
    return OverlayKernel::Options{1.0f, mode == 999, mode == 1000};
}

FalseColorsKernel::FalseColorsKernel(const void* command_queue,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : FalseColorsKernel(command_queue, true, std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path))
{
}

// The base gets an empty destination because its constructor cannot reach this class's
// set_destination, and the inner kernels do not exist yet. The library path is copied, not moved,
// since the scale overlay needs it again.
FalseColorsKernel::FalseColorsKernel(const void* command_queue, bool scale_enabled,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : OverlayKernel(command_queue, std::move(source), {}, {}, overlay_options(), VLGR_Bicubic,
        wait_until_completed, library_path),
      scale_enabled_(scale_enabled)
{
    const auto& palette = false_color_palette();
    palette_ = MemoryHolder::Make(command_queue, palette.data(), sizeof(float) * palette.size(), 1);
    false_color_ = make_inner_kernel(*this, "kernel_falseColor", [this](CommandEncoder& encoder) {
        encoder.set_from(film_kernel_first_argument, palette_, levels_);
        return CommandEncoder::Size{};
    });
    scale_overlay_ = std::make_shared<OverlayKernel>(command_queue, nullptr, nullptr, nullptr,
        overlay_options(), VLGR_Bicubic, wait_until_completed, library_path);
    // Only now do both inner kernels exist, which set_destination dereferences without a check.
    if (destination) {
        set_destination(destination);
    }
}

void FalseColorsKernel::set_scale_enabled(bool enabled) { scale_enabled_ = enabled; }

void FalseColorsKernel::set_destination(const std::shared_ptr<TextureHolder>& destination)
{
    OverlayKernel::set_destination(destination);
    // Source and destination are the same texture: the mapping and the labels work in place on
    // what the previous pass left there.
    false_color_->set_source(destination);
    false_color_->set_destination(destination);
    scale_overlay_->set_source(destination);
    scale_overlay_->set_destination(destination);
    // The resolution class is taken from the destination, so without one the images set earlier
    // stay as they are.
    if (!destination) {
        return;
    }
    const int resolution = overlay::image_cache::get_resolution_class(destination);
    set_overlay(overlay::false_color_gradient_image::instance().get_with_stream(get_command_queue(), resolution));
    scale_overlay_->set_overlay(
        overlay::false_color_scale_image::instance().get_with_stream(get_command_queue(), resolution));
}

void FalseColorsKernel::process()
{
    // With no gradient to lay down, one launch maps the source straight into the destination.
    if (!scale_enabled_) {
        false_color_->process(get_source(), get_destination());
        return;
    }
    // The order matters: the gradient must be in the frame before the mapping to become the
    // legend, and the labels come last so that their own colours are not mapped.
    OverlayKernel::process();
    false_color_->process(get_destination(), get_destination());
    scale_overlay_->process();
}

} // namespace velgrane
