#include "kernels/false_colors.h"

namespace velgrane {

FalseColorsKernel::FalseColorsKernel(const void* command_queue,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : FalseColorsKernel(command_queue, true, std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path))
{
}

FalseColorsKernel::FalseColorsKernel(const void* command_queue, bool scale_enabled,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : OverlayKernel(command_queue, std::move(source), std::move(destination), {},
        OverlayKernel::Options{1.0f, false, false}, VLGR_Bicubic, wait_until_completed,
        std::move(library_path)),
      scale_enabled_(scale_enabled)
{
}

void FalseColorsKernel::set_scale_enabled(bool enabled) { scale_enabled_ = enabled; }

} // namespace velgrane
