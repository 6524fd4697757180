#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velgrane::ui_assets {

struct Rgb {
    std::uint8_t r, g, b;
};

// An animation of palette-indexed frames, all of one size, written as GIF89a.
struct GifAnimation {
    int width = 0;
    int height = 0;
    std::array<Rgb, 256> palette{};
    // Palette index drawn as transparent, or -1 for none.
    int transparent_index = -1;
    // Per frame, in hundredths of a second (the format's unit).
    int delay_centiseconds = 0;
    // 0 repeats forever.
    int loop_count = 0;
    // width x height indices per frame, row by row.
    std::vector<std::vector<std::uint8_t>> frames;
};

// Writes through a temporary file and a rename; throws std::runtime_error on failure.
void write_gif(const std::string& path, const GifAnimation& animation);

} // namespace velgrane::ui_assets
