#pragma once

#include <cstdint>
#include <vector>

namespace velgrane::states {

// One damage patch of a bundle: its PNG file and what the check decode learnt of it.
struct PatchImage {
    std::uint64_t bundle_key = 0; // PatchState::get_key of the bundle's state
    std::vector<std::uint8_t> bytes;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t channels = 0; // after decoding: always 4 (RGBA)
    std::int32_t kind = 0;
};

} // namespace velgrane::states
