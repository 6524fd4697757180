/*
 * Feeds the colour head settings of the print options to one compute launch, together with a mask
 * texture. The state is only stored when set; its values are mapped and bound each time setup()
 * runs.
 */
#include "kernels/color_head.h"

#include "gpu/kernels/shared_enums.h"
#include "gpu/texture_holder.h"

#include <cstdint>

namespace velgrane {

ColorHeadKernel::ColorHeadKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : TexelLanesKernel(command_queue, "kernel_color_head", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      state_(state)
{
}

void ColorHeadKernel::set_state(const State& state) { state_ = state; }

void ColorHeadKernel::set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) { overscan_mask_ = mask; }

void ColorHeadKernel::setup(CommandEncoder& encoder)
{
    // Made here rather than in the constructor because it copies the source's description, and the
    // source may arrive later. Clearing the mask through set_overscan_mask makes the next setup()
    // build it again.
    if (!overscan_mask_) {
        TextureDesc desc = get_source() ? get_source()->get_desc() : TextureDesc{};
        desc.width = 1;
        desc.height = 1;
        desc.depth = 1;
        overscan_mask_ = TextureHolder::Make(get_command_queue(), desc);
    }
    const auto& head = state_.print_options.color_head;
    const auto& toning = state_.print_options.toning;
    // Disabled toning multiplies all three toning values by 0 instead of dropping them, so the
    // positions of the arguments after them do not shift.
    const float t = toning.enabled ? 1.0f : 0.0f;
    const std::int32_t blending = head.preserve_density ? VLGR_Color : VLGR_Normal;
    encoder.set_from(film_kernel_first_argument, overscan_mask_, map_value(head.yellow),
        map_value(head.magenta), map_value(head.cyan), 1.0f, map_value(head.preserve_exposure),
        map_value(toning.shadows) * t, map_value(toning.midtones) * t,
        map_value(toning.highlights) * t, map_value(head.blending.opacity), blending);
}

} // namespace velgrane
