/*
 * Configures UnaryKernel as a B-spline blur with a radius per channel. The radii travel as
 * type-erased user data in the options, and optical_resolution_weights unpacks them to make the
 * weights of one channel at a time.
 */
#include "gpu/optical_resolution.h"

#include "gpu/blur_weights.h"

namespace velgrane {

namespace {

UnaryKernel::Options bspline_options(const std::array<float, 4>& radius, int edge_mode)
{
    UnaryKernel::Options options;
    // Rows and columns share one weights function, so the blur is equally wide in both directions.
    options.row = optical_resolution_weights;
    options.column = optical_resolution_weights;
    // The stored type must stay exactly DeresolutionOptions, since the weights function casts back
    // to it.
    options.user_data = DeresolutionOptions{radius};
    options.amplify = 1.0f;
    options.edge_mode = edge_mode;
    return options;
}

} // namespace

float optical_resolution_weights(int channel, std::vector<float>& weights, const std::any& user_data)
{
    // Cleared before the early return, so a reused vector cannot keep another channel's weights.
    weights.clear();
    if (!user_data.has_value()) {
        return 1.0f;
    }
    const auto& options = std::any_cast<const DeresolutionOptions&>(user_data);
    // A channel outside 0 to 3 throws std::out_of_range; a negative one becomes a huge index and
    // throws too.
    weights = bspline_weights(options.radius.at(static_cast<std::size_t>(channel)));
    return 1.0f;
}

OpticalResolution::OpticalResolution(const void* command_queue,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    const std::array<float, 4>& radius, const ChannelTransform& transform, int edge_mode,
    bool wait_until_completed, std::string library_path)
    : UnaryKernel(command_queue, std::move(source), std::move(destination),
        bspline_options(radius, edge_mode), transform, wait_until_completed, std::move(library_path))
{
}

OpticalResolution::OpticalResolution(const void* command_queue, float radius,
    const ChannelTransform& transform, int edge_mode, bool wait_until_completed,
    std::string library_path)
    : OpticalResolution(command_queue, nullptr, nullptr, {radius, radius, radius, 0.0f}, transform,
        edge_mode, wait_until_completed, std::move(library_path))
{
}

} // namespace velgrane
