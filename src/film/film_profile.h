#pragma once

#include "gpu/clut.h"
#include "gpu/clut_transform.h"
#include "gpu/command.h"
#include "gpu/core/error.h"
#include "src/film/mlut_xmp.h"
#include "state/stream_space.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace velgrane {

// A film or print profile on one command queue: slot i holds the LUT of the mlut's payload i,
// converted to the target type (a cube). Not changed once a cache holds it.
class FilmProfile : public Command {
public:
    static constexpr std::size_t slot_count = 4;

    FilmProfile(const void* command_queue, CLut::Type target_type, const StreamSpace& space,
                std::int32_t profile_mode);

    // The LUT in the slot (empty when the slot was not filled); std::out_of_range for an index
    // of slot_count or more.
    const std::shared_ptr<CLutTransform>& get_transform(std::size_t index) const;

    // Fills the slots from the payloads in order, stopping at the first that cannot be decoded
    // (its Error); slots filled before stay filled. GPU failures are thrown.
    Error load(const MLutXmp& record);

    const StreamSpace& get_space() const noexcept { return space_; }
    std::int32_t get_profile_mode() const noexcept { return profile_mode_; }
    CLut::Type get_target_type() const noexcept { return target_type_; }

private:
    StreamSpace space_;
    std::int32_t profile_mode_;
    std::array<std::shared_ptr<CLutTransform>, slot_count> transforms_;
    CLut::Type target_type_;
};

} // namespace velgrane
