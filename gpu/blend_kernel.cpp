#include "gpu/blend_kernel.h"

#include "gpu/texture_holder.h"

#include <cstdint>

namespace velgrane {

BlendKernel::BlendKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> overlay,
    std::shared_ptr<TextureHolder> mask, float opacity, int blend_mode, int interpolation_mode,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_blend", std::move(source), std::move(destination), wait_until_completed,
        std::move(library_path)),
      overlay_(std::move(overlay)),
      mask_(std::move(mask)),
      opacity_(opacity),
      blend_mode_(blend_mode),
      interpolation_mode_(interpolation_mode),
      has_mask_(mask_ != nullptr)
{
    // The kernel's mask argument is bound either way; without a mask it is not read, which
    // spares the 16-tap read of the placeholder at every texel.
    if (!mask_) {
        TextureDesc desc;
        desc.width = 1;
        desc.height = 1;
        desc.pixel_format = TextureDesc::rgba32float;
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        mask_ = TextureHolder::Make(command_queue, desc, white);
    }
}

BlendKernel::~BlendKernel() = default;

void BlendKernel::process()
{
    const auto source = get_source();
    const auto destination = get_destination();
    if (!overlay_) {
        // Nothing to lay over the frame: it passes through, and no launch runs half-bound.
        if (source && destination && source != destination) {
            PassKernel(get_command_queue(), source, destination, get_wait_completed(), get_library_path())
                .process();
        }
        return;
    }
    Kernel::process();
}

void BlendKernel::setup(CommandEncoder& encoder)
{
    if (!overlay_) {
        return;
    }
    encoder.set(overlay_, 2);
    encoder.set(static_cast<std::uint32_t>(has_mask_ ? 1u : 0u), 3);
    encoder.set(opacity_, 4);
    encoder.set(static_cast<std::int32_t>(blend_mode_), 5);
    encoder.set(static_cast<std::int32_t>(interpolation_mode_), 6);
    encoder.set(mask_, 7);
}

} // namespace velgrane
