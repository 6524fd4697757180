#pragma once

#include "gpu/unary_kernel.h"

#include <any>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace velgrane {

// The user data of an OpticalResolution: a radius per channel (red, green, blue, alpha).
struct DeresolutionOptions {
    std::array<float, 4> radius{};
};

// The weights function of OpticalResolution: the quadratic B-spline of the channel's radius,
// always at full resolution. A radius of 0 is the identity weight; no user data gives no
// weights, user data of another type is std::bad_any_cast.
float optical_resolution_weights(int channel, std::vector<float>& weights, const std::any& user_data);

// Softens an image to the optical resolution of a film with a B-spline blur per channel.
class OpticalResolution : public UnaryKernel {
public:
    OpticalResolution(const void* command_queue, std::shared_ptr<TextureHolder> source,
        std::shared_ptr<TextureHolder> destination, const std::array<float, 4>& radius,
        const ChannelTransform& transform = {}, int edge_mode = VLGR_ADDRESS_CLAMP,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    // Textures come later through process; red, green and blue get the radius, alpha 0.
    OpticalResolution(const void* command_queue, float radius, const ChannelTransform& transform = {},
        int edge_mode = VLGR_ADDRESS_CLAMP, bool wait_until_completed = default_wait_until_completed,
        std::string library_path = {});
};

} // namespace velgrane
