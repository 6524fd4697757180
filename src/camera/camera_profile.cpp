/*
 * Turns the payload of a clut record into a cube transform for one command queue, passing a
 * decoding error back to the caller.
 */
#include "src/camera/camera_profile.h"

#include "src/film/profile_lut.h"

namespace velgrane {

CameraProfile::CameraProfile(const void* command_queue, const StreamSpace& space, std::int32_t profile_mode)
    : Command(command_queue), space_(space), profile_mode_(profile_mode)
{
}

Error CameraProfile::load(const CLutXmp& record)
{
    Expected<std::shared_ptr<CLutTransform>> lut =
        make_profile_lut(get_command_queue(), record.get_payload(), CLut::lut_3d, space_, profile_mode_);
    if (!lut) {
        return lut.error();
    }
    // Reached only on success; an error leaves transform_ untouched.
    transform_ = std::move(*lut);
    return {};
}

} // namespace velgrane
