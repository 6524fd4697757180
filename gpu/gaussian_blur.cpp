/*
 * Turns a blur radius per channel into filter weights and a reduction scale for the base class.
 * The constructors pack radius and accuracy into the options' user data and install one weights
 * function for both rows and columns. That function unpacks the same type again, so writer and
 * reader must agree on it.
 */
#include "gpu/gaussian_blur.h"

#include "gpu/blur_weights.h"

#include <algorithm>
#include <cmath>

namespace velgrane {

namespace {

// Beyond this radius a channel is blurred at reduced resolution: the kernel stays at most
// 39 taps long while each halving quarters the elements.
constexpr float full_resolution_radius_limit = 17.0f;

UnaryKernel::Options gaussian_options(const std::array<float, 4>& radius, int edge_mode, float accuracy)
{
    UnaryKernel::Options options;
    options.row = gaussian_blur_weights;
    options.column = gaussian_blur_weights;
    options.user_data = GaussianBlurOptions{radius, accuracy};
    options.amplify = 1.0f;
    options.edge_mode = edge_mode;
    return options;
}

} // namespace

float gaussian_blur_weights(int channel, std::vector<float>& weights, const std::any& user_data)
{
    weights.clear();
    if (!user_data.has_value()) {
        return 1.0f;
    }
    const auto& options = std::any_cast<const GaussianBlurOptions&>(user_data);
    float r = options.radius.at(static_cast<std::size_t>(channel));
    if (r == 0.0f) {
        return 1.0f;
    }
    float s = 1.0f;
    // Halving r while doubling s keeps r * s at the requested radius: 40 becomes 20, then 10, with
    // s = 4, so the returned scale is 0.25.
    while (r > full_resolution_radius_limit) {
        r /= 2.0f;
        s *= 2.0f;
    }
    const float sigma = r / 2.0f;
    // Distance at which exp(-x² / (2 sigma²)) falls to the accuracy, plus one: sigma 5 at 0.001
    // gives ceil(18.58) + 1 = 20.
    const int a = static_cast<int>(std::ceil(std::sqrt(-2.0f * std::log(options.accuracy)) * sigma)) + 1;
    const int b = static_cast<int>(std::ceil(sigma + 1.0f)) * 4 - 1;
    // The `| 1` makes the length odd, so one tap sits at the centre; sigma 5 gives max(20, 23) =
    // 23.
    const int length = std::max(std::max(a, b) | 1, 3);
    weights = gaussian_weights(length, sigma);
    return 1.0f / s;
}

GaussianBlur::GaussianBlur(const void* command_queue, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination, const std::array<float, 4>& radius,
    const ChannelTransform& transform, int edge_mode, float accuracy, bool wait_until_completed,
    std::string library_path)
    : UnaryKernel(command_queue, std::move(source), std::move(destination),
        gaussian_options(radius, edge_mode, accuracy), transform, wait_until_completed,
        std::move(library_path))
{
}

GaussianBlur::GaussianBlur(const void* command_queue, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination, float radius, const ChannelTransform& transform,
    int edge_mode, float accuracy, bool wait_until_completed, std::string library_path)
    : GaussianBlur(command_queue, std::move(source), std::move(destination),
        std::array<float, 4>{radius, radius, radius, 0.0f}, transform, edge_mode, accuracy,
        wait_until_completed, std::move(library_path))
{
}

void GaussianBlur::set_radius(const std::array<float, 4>& radius)
{
    Options options = get_options();
    GaussianBlurOptions blur;
    // The pointer form of any_cast yields null on a missing or different type instead of throwing,
    // which leaves the defaults in place.
    if (const auto* current = std::any_cast<GaussianBlurOptions>(&options.user_data)) {
        blur = *current;
    }
    blur.radius = radius;
    options.user_data = blur;
    set_options(options);
}

} // namespace velgrane
