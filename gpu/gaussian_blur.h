#pragma once

#include "gpu/unary_kernel.h"

#include <any>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace velgrane {

// The user data of a GaussianBlur: a radius per channel (red, green, blue, alpha) and the
// weight level at which the bell is cut off.
struct GaussianBlurOptions {
    std::array<float, 4> radius{};
    float accuracy = 0.001f;
};

// The weights function of GaussianBlur. Radii above 17 are halved until they are not, and the
// channel is then blurred at that fraction of the image's size. A radius of 0, or no
// GaussianBlurOptions, gives no weights; user data of another type is std::bad_any_cast and a
// channel of 4 or more std::out_of_range.
float gaussian_blur_weights(int channel, std::vector<float>& weights, const std::any& user_data);

class GaussianBlur : public UnaryKernel {
public:
    GaussianBlur(const void* command_queue, std::shared_ptr<TextureHolder> source,
        std::shared_ptr<TextureHolder> destination, const std::array<float, 4>& radius,
        const ChannelTransform& transform = {}, int edge_mode = VLGR_ADDRESS_CLAMP,
        float accuracy = 0.001f, bool wait_until_completed = default_wait_until_completed,
        std::string library_path = {});
    // Blurs red, green and blue; alpha never.
    GaussianBlur(const void* command_queue, std::shared_ptr<TextureHolder> source,
        std::shared_ptr<TextureHolder> destination, float radius,
        const ChannelTransform& transform = {}, int edge_mode = VLGR_ADDRESS_CLAMP,
        float accuracy = 0.001f, bool wait_until_completed = default_wait_until_completed,
        std::string library_path = {});

    // Keeps the accuracy (0.001 when the options hold none).
    void set_radius(const std::array<float, 4>& radius);
};

} // namespace velgrane
