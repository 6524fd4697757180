#include "kernels/overlay.h"

namespace velgrane {

OverlayKernel::OverlayKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> overlay,
    Options options, int interpolation_mode, bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_overlay_image", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      options_(options),
      interpolation_mode_(interpolation_mode)
{
    set_overlay(overlay);
}

void OverlayKernel::set_overlay(const std::shared_ptr<TextureHolder>& overlay) { overlay_ = overlay; }

void OverlayKernel::process() { pass_through(*this); }

} // namespace velgrane
