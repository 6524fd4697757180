#pragma once

#include <cstddef>
#include <cstdint>

namespace velgrane::device_counters {

// What the GPU objects asked of the device while counting was on: kernel launches, images and
// buffers made, and the bytes that those objects hold. Off by default, when each event costs
// one relaxed atomic load. An object made while counting was off is not counted when it goes.
struct Snapshot {
    std::uint64_t launches = 0;
    std::uint64_t textures = 0;
    std::uint64_t buffers = 0;
    std::uint64_t bytes_made = 0;
    // Held now, and the most held at once since the last reset_peak.
    std::uint64_t live_bytes = 0;
    std::uint64_t peak_live_bytes = 0;
};

void set_enabled(bool enabled);
bool enabled();
Snapshot snapshot();
// Lowers the peak to what is held now, so that one frame's peak can be read on its own.
void reset_peak();

// For the GPU objects. The allocation counters return the bytes to hand to count_release when
// the object goes, 0 when counting is off.
void count_launch();
std::size_t count_texture(std::size_t bytes);
std::size_t count_buffer(std::size_t bytes);
void count_release(std::size_t bytes);

} // namespace velgrane::device_counters
