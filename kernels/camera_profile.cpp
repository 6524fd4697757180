/*
 * Converts the frame through a lookup texture taken from a cached camera profile. The state
 * decides which profile is fetched, and whether that gave a texture decides between the compute
 * launch and a plain pass-through, so setup() binds the texture only for a real launch.
 */
#include "kernels/camera_profile.h"

#include "kernels/profile_payload_key.h"
#include "src/camera/camera_profile_cache.h"

namespace velgrane {

namespace {

constexpr std::int32_t camera_profile_mode = 2;

} // namespace

CameraProfileKernel::CameraProfileKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_velgrane_camera_profile", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path))
{
    update(state);
}

void CameraProfileKernel::update(const State& state)
{
    state_ = state;
    profile_ = CameraProfileCache::instance().get(get_command_queue(), state_.input.camera.profile,
        profile_payload_key(), state_.input.space, camera_profile_mode);
    // Either step can come up empty: no profile, or a profile without a transform. Both clear
    // lut_, so the texture of an earlier state is not applied to the new one.
    const auto* transform = profile_ ? profile_->get_transform().get() : nullptr;
    lut_ = transform ? transform->get_texture() : nullptr;
}

void CameraProfileKernel::process()
{
    if (!lut_) {
        pass_through(*this);
        return;
    }
    Kernel::process();
}

void CameraProfileKernel::setup(CommandEncoder& encoder)
{
    encoder.set_from(film_kernel_first_argument, lut_);
}

} // namespace velgrane
