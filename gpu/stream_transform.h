#pragma once

#include "gpu/clut_input.h"
#include "gpu/kernel.h"
#include "gpu/kernels/shared_enums.h"
#include "state/stream_space.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

namespace velgrane {

// The transform LUT of a space without one: a single point, not applied.
inline const StreamSpace::TransformLut stream_space_transform_lut_identity{};

// Converts a frame between a stream space and the working values: the space's transfer curves
// (direction VLGR_Forward: log decode then gamma encode; otherwise the inverse of both), then
// its transform LUT for that direction, mixed with the input clamped to [0, 1] by impact. Alpha
// is the input's. The LUT step runs only when the space has a LUT enabled for the direction.
class StreamTransform : public Kernel {
public:
    StreamTransform(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
        const std::shared_ptr<TextureHolder>& destination, const StreamSpace& space, std::int32_t direction,
        float impact, bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    ~StreamTransform() override;

    void setup(CommandEncoder& encoder) override;

private:
    StreamSpace space_;
    std::int32_t direction_;
    float impact_;
};

namespace impl {

// The transform LUTs of the stream spaces, per command queue, made on first use and kept until
// exit. Spaces that agree on the key's fields share one LUT per queue and direction.
class stream_lut_cache {
public:
    static stream_lut_cache& instance();

    // The LUT for the space and direction (the one-point identity when the space has none
    // enabled for it); empty when it could not be made, and the next call tries again.
    std::shared_ptr<CLutCubeInput> get_lut(const void* command_queue, const StreamSpace& space,
        std::int32_t direction);

private:
    // Queue, id, direction, expandable, log and gamma switches, type, log and gamma bases x 100.
    using Key = std::tuple<const void*, std::string, std::int64_t, bool, std::uint32_t, std::uint32_t,
        std::int64_t, std::uint64_t, std::uint64_t>;

    std::mutex mutex_;
    std::map<Key, std::shared_ptr<CLutCubeInput>> luts_;
};

} // namespace impl

} // namespace velgrane
