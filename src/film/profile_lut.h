#pragma once

#include "gpu/clut.h"
#include "gpu/clut_transform.h"
#include "gpu/core/error.h"
#include "state/clut_file.h"
#include "state/stream_space.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velgrane {

// A deciphered LUT image (a tiled square LUT) as a LUT of the target type and of the image's own
// size on the queue. An image that cannot be decoded is an Error; a GPU failure while the
// textures are made is thrown (std::runtime_error), so it reaches the caller.
Expected<std::shared_ptr<CLutTransform>> make_profile_lut(const void* command_queue,
                                                         const std::vector<std::uint8_t>& image,
                                                         CLut::Type target_type, const StreamSpace& space,
                                                         std::int32_t profile_mode);

// The LUT file of a profile reference: its local path joined below its storage folder (the user
// container) and refused when it would leave it; the local path alone when no storage folder is
// set. Nothing for a reference without a local path.
std::optional<std::string> profile_lut_path(const states::CLutFile& file);

} // namespace velgrane
