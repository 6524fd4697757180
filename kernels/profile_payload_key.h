#pragma once

#include "platform/blowfish.h"

#include <cstdint>
#include <vector>

namespace velgrane {

// The key the profile kernels hand to their caches. Without a key the readers decipher no
// payload, so a profile has no LUT and its kernel passes frames through.
inline const std::vector<std::uint8_t>& profile_payload_key()
{
    static const std::vector<std::uint8_t> none;
    const auto& key = lut_payload_key();
    return key ? *key : none;
}

} // namespace velgrane
