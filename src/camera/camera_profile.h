#pragma once

#include "gpu/clut_transform.h"
#include "gpu/command.h"
#include "gpu/core/error.h"
#include "src/camera/clut_xmp.h"
#include "state/stream_space.h"

#include <cstdint>
#include <memory>

namespace velgrane {

// A camera profile on one command queue: the clut's LUT image as a cube, or no transform when
// the image could not be decoded. Not changed once a cache holds it.
class CameraProfile : public Command {
public:
    CameraProfile(const void* command_queue, const StreamSpace& space, std::int32_t profile_mode);

    // Empty when the profile has no LUT.
    const std::shared_ptr<CLutTransform>& get_transform() const noexcept { return transform_; }

    // The payload's Error when it cannot be decoded (the transform stays empty); GPU failures are
    // thrown.
    Error load(const CLutXmp& record);

    const StreamSpace& get_space() const noexcept { return space_; }
    std::int32_t get_profile_mode() const noexcept { return profile_mode_; }

private:
    StreamSpace space_;
    std::int32_t profile_mode_;
    std::shared_ptr<CLutTransform> transform_;
};

} // namespace velgrane
