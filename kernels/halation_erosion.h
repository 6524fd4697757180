#pragma once

#include "gpu/kernel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velgrane {

class TextureHolder;

// erode_and_blend (gpu/morph_kernel.h) of a source of the destination's size in one launch: the
// same texels, without the row pass's texture. The destination must be another texture than the
// source. False, with nothing launched, where it does not apply (sizes differ, one texture, or a
// size whose tile would not fit); the caller then takes erode_and_blend.
bool erode_and_blend_in_one_launch(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
    const std::shared_ptr<TextureHolder>& base, const std::shared_ptr<TextureHolder>& destination,
    std::uint64_t size, float opacity, int blend_mode, int interpolation_mode,
    bool wait_until_completed = default_wait_until_completed, const std::string& library_path = {});

// The halation's softening of its working copy: the erosion of `from` laid over `base` (mix by
// opacity in the normal mode), in one launch into a new texture of from's descriptor where that
// applies, which is returned; else in place into `from`, which is returned.
std::shared_ptr<TextureHolder> soften_working_copy(const void* command_queue,
    const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& base, std::uint64_t size,
    float opacity, int blend_mode, int interpolation_mode, bool wait_until_completed, const std::string& library_path);

} // namespace velgrane
