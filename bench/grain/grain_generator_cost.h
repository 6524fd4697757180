#pragma once

// What the library's grain generator (kernel_film_grain_generator) costs per canvas texel, counted
// from its device code; the grain bench prints its floors from these figures and the frame bench
// takes the film grain's floor from them.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velgrane::bench::grain_generator_cost {

// The frame's texels each canvas texel reads: a run of sixteen texels of a canvas row reads the
// two frame rows of its bilinear corners once, over the columns from its first texel's left
// corner to its last texel's right corner (grain_run_luma); equal sizes read the texel itself.
inline double fetches(std::uint64_t canvas_width, std::uint64_t frame_width)
{
    if (canvas_width == frame_width || canvas_width == 0) {
        return 1;
    }
    const auto corner = [&](std::uint64_t x) {
        const float ratio = canvas_width > 1 ? float(x) / float(canvas_width - 1) : 0.0f;
        return std::floor(ratio * float(frame_width - 1) - 0.1f);
    };
    double texels = 0;
    for (std::uint64_t x0 = 0; x0 < canvas_width; x0 += 16) {
        const std::uint64_t last = std::min(canvas_width, x0 + 16) - 1;
        const double columns = corner(last) + 1 - corner(x0) + 1;
        // Runs spanning too many columns read four texels for each of their texels.
        texels += columns <= 18 ? 2 * columns : 4.0 * double(last - x0 + 1);
    }
    return texels / double(canvas_width);
}
// The texel written.
inline constexpr double writes = 1;

// Every operation on texel lanes, counted as lanes (a float16 operation is sixteen) at the
// float16 rate: 8 permutation values of 29 (four corners at two timers), 16 gradients of 32 with
// their products (32), corner set-up, fades and mixes (104), the rotation's sine and cosine (40)
// and arithmetic (14), the seed (58) and the colour and output (34). A sine counts 20 operations
// (range reduction, polynomial, reconstruction), a hash 10.
inline constexpr double lane_operations = 8 * 29 + 16 * 32 + 32 + 104 + 40 + 14 + 58 + 34;
inline constexpr int vector_width = 16;

} // namespace velgrane::bench::grain_generator_cost
