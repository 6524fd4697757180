/*
 * Fits an overlay image to the destination ahead of time and composites the fitted copy over the
 * frame at each launch. Setting the overlay or the destination triggers the resample; process()
 * then only binds the stored copy and its offset. An empty fitted copy is the signal that there is
 * nothing to lay.
 */
#include "kernels/overlay.h"

#include "gpu/resample_kernel.h"
#include "gpu/texture_holder.h"

#include <algorithm>
#include <cmath>

namespace velgrane {

OverlayKernel::OverlayKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> overlay,
    Options options, int interpolation_mode, bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_overlay_image", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      options_(options),
      interpolation_mode_(interpolation_mode),
      offset_{0.0f, 0.0f}
{
    // The base already holds the destination here, so constructing with both textures launches the
    // resample at once.
    set_overlay(overlay);
}

OverlayKernel::Fit OverlayKernel::fit(std::uint64_t destination_width,
    std::uint64_t destination_height, std::uint64_t overlay_width, std::uint64_t overlay_height)
{
    Fit result;
    // Avoids dividing by zero below; the zero-sized result makes refit() leave the overlay empty.
    if (overlay_width == 0 || overlay_height == 0) {
        return result;
    }
    const float k = std::min(static_cast<float>(destination_width) / static_cast<float>(overlay_width),
        static_cast<float>(destination_height) / static_cast<float>(overlay_height));
    result.width = static_cast<std::uint64_t>(std::floor(static_cast<float>(overlay_width) * k));
    result.height = static_cast<std::uint64_t>(std::floor(static_cast<float>(overlay_height) * k));
    // The smaller ratio fills one axis and the other is centred. A 512 x 512 overlay in 1920 x
    // 1080 has k = min(3.75, 2.109375), giving 1080 x 1080 at offset (420, 0); one of 3840 x 1080
    // has k = 0.5, giving 1920 x 540 at (0, 270).
    if (result.width != destination_width) {
        result.offset = math::float2{
            (static_cast<float>(destination_width) - static_cast<float>(result.width)) / 2.0f, 0.0f};
    } else {
        result.offset = math::float2{
            0.0f, (static_cast<float>(destination_height) - static_cast<float>(result.height)) / 2.0f};
    }
    return result;
}

void OverlayKernel::set_overlay(const std::shared_ptr<TextureHolder>& overlay)
{
    overlay_ = overlay;
    // refit() returns before its own reset when a texture is missing, so without this line a
    // cleared overlay would still be drawn.
    fitted_overlay_.reset();
    refit();
}

void OverlayKernel::set_destination(const std::shared_ptr<TextureHolder>& destination)
{
    // Stored first, since refit() reads the size back through get_destination().
    Kernel::set_destination(destination);
    refit();
}

void OverlayKernel::refit()
{
    const std::shared_ptr<TextureHolder>& destination = get_destination();
    if (!destination || !overlay_) {
        return;
    }
    fitted_overlay_.reset();
    const Fit f = fit(destination->get_width(), destination->get_height(), overlay_->get_width(),
        overlay_->get_height());
    if (f.width == 0 || f.height == 0) {
        return;
    }
    TextureDesc desc = overlay_->get_desc();
    desc.width = f.width;
    desc.height = f.height;
    auto fitted = TextureHolder::Make(get_command_queue(), desc);
    ResampleKernel(get_command_queue(), overlay_, fitted, interpolation_mode_, get_wait_completed(), {})
        .process();
    // Published together with its offset, and only once the resample has been issued, so a throw
    // above leaves no half-made overlay behind.
    fitted_overlay_ = std::move(fitted);
    offset_ = f.offset;
}

void OverlayKernel::setup(CommandEncoder& encoder)
{
    if (!fitted_overlay_) {
        return;
    }
    encoder.set_from(film_kernel_first_argument, fitted_overlay_, options_.opacity,
        options_.is_h_flipped, options_.is_v_flipped, offset_);
}

void OverlayKernel::process()
{
    if (!fitted_overlay_) {
        pass_through(*this);
        return;
    }
    Kernel::process();
}

} // namespace velgrane
