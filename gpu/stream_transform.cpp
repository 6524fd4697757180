/*
 * Feeds the stream transform kernel its LUT, curve parameters and matrices. At each setup,
 * StreamTransform asks the process-wide stream_lut_cache for the LUT of its space and direction,
 * falls back to an identity cube when that fails, and then binds everything to fixed argument
 * slots. The cache is shared by all transforms and guarded by its mutex.
 */
#include "gpu/stream_transform.h"

#include "gpu/texture_holder.h"

#include <stdexcept>

namespace velgrane {

namespace {

constexpr const char* aces_cct_id = "aces_cct_ap1";

// The result refers into space or to the static identity, so it must not outlive space. A
// direction that is neither forward nor inverse gets the identity as well.
const StreamSpace::LutParameters& lut_parameters(const StreamSpace& space, std::int32_t direction)
{
    if (direction == VLGR_Inverse && space.transform_lut.inverse.enabled) {
        return space.transform_lut.inverse;
    }
    if (direction == VLGR_Forward && space.transform_lut.forward.enabled) {
        return space.transform_lut.forward;
    }
    return stream_space_transform_lut_identity.forward;
}

// The base as the key sees it: times 100, truncated.
std::uint64_t base_key(float base) { return static_cast<std::uint64_t>(base * 100.0f); }

} // namespace

namespace impl {

stream_lut_cache& stream_lut_cache::instance()
{
    static stream_lut_cache cache;
    return cache;
}

std::shared_ptr<CLutCubeInput> stream_lut_cache::get_lut(
    const void* command_queue, const StreamSpace& space, std::int32_t direction)
{
    const StreamSpace::LutParameters& parameters = lut_parameters(space, direction);
    const auto& params = space.transform_func.cs_params;
    // Bases enter in hundredths, so 2.718 and 2.7182 both become 271 and share an entry. The LUT
    // data is not part of the key: of two spaces that agree on all these fields, the first one
    // loaded supplies the LUT for both.
    const Key key{command_queue, space.id, direction, space.expandable, params.log.enabled, params.gamma.enabled,
        static_cast<std::int64_t>(space.type), base_key(params.log.base), base_key(params.gamma.base)};
    // Held through the load too, so that two threads asking for the same key cannot both build it.
    std::lock_guard lock(mutex_);
    if (const auto found = luts_.find(key); found != luts_.end()) {
        return found->second;
    }
    auto lut = std::make_shared<CLutCubeInput>(command_queue);
    // load_cube returns an error that tests true on failure. Leaving before emplace keeps the
    // failed LUT out of the map.
    if (lut->load_cube(parameters.data, parameters.size)) {
        return nullptr;
    }
    luts_.emplace(key, lut);
    return lut;
}

} // namespace impl

// The space is copied, so later changes to the caller's object do not reach this transform.
StreamTransform::StreamTransform(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
    const std::shared_ptr<TextureHolder>& destination, const StreamSpace& space, std::int32_t direction,
    float impact, bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_stream_transform_ext", source, destination, wait_until_completed,
        std::move(library_path)),
      space_(space),
      direction_(direction),
      impact_(impact)
{
}

StreamTransform::~StreamTransform() = default;

void StreamTransform::setup(CommandEncoder& encoder)
{
    auto& cache = impl::stream_lut_cache::instance();
    auto lut = cache.get_lut(get_command_queue(), space_, direction_);
    // The LUT step needs a LUT that loaded and was made for this direction.
    const auto& luts = space_.transform_lut;
    const bool enabled_for_direction = direction_ == VLGR_Forward ? luts.forward.enabled
        : direction_ == VLGR_Inverse                             ? luts.inverse.enabled
                                                                 : false;
    // A loaded LUT alone proves nothing, because get_lut also returns the identity cube for a
    // space with no LUT in this direction; hence the separate enabled test.
    const bool lut_on = lut && !luts.is_identity && enabled_for_direction;
    if (!lut) {
        // The kernel always takes a cube: the identity placeholder stands in.
        lut = cache.get_lut(get_command_queue(), StreamSpace{}, VLGR_None);
    }
    // Reached with no LUT only if the placeholder failed too. A space whose own LUT fails to load
    // still runs, with the LUT step off.
    if (!lut || !lut->get_texture()) {
        throw std::runtime_error("Unable to make the transform LUT of stream space: " + space_.id);
    }
    const auto& params = space_.transform_func.cs_params;
    encoder.set(lut->get_texture(), 2);
    encoder.set(&params.gamma, sizeof(params.gamma), 3);
    encoder.set(&params.log, sizeof(params.log), 4);
    encoder.set(space_.transform_func.cs_forward_matrix, 5);
    encoder.set(space_.transform_func.cs_inverse_matrix, 6);
    encoder.set(&direction_, sizeof(direction_), 7);
    encoder.set(lut_on, 8);
    encoder.set(!space_.transform_func.is_identity, 9);
    encoder.set(space_.id == aces_cct_id, 10);
    encoder.set(impact_, 11);
}

} // namespace velgrane
