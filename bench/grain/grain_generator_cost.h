#pragma once

// What the library's grain generator (kernel_film_grain_generator) costs per canvas texel, counted
// from its device code; the grain bench prints its floors from these figures and the frame bench
// takes the film grain's floor from them.

namespace velgrane::bench::grain_generator_cost {

// The frame read bilinearly at the texel (four fetches through the software sampler) and the
// texel written.
inline constexpr double fetches = 4;
inline constexpr double writes = 1;

// Every operation on texel lanes, counted as lanes (a float16 operation is sixteen) at the
// float16 rate: 8 permutation values of 29 (four corners at two timers), 16 gradients of 32 with
// their products (32), corner set-up, fades and mixes (104), the rotation's sine and cosine (40)
// and arithmetic (14), the seed (58) and the colour and output (34). A sine counts 20 operations
// (range reduction, polynomial, reconstruction), a hash 10.
inline constexpr double lane_operations = 8 * 29 + 16 * 32 + 32 + 104 + 40 + 14 + 58 + 34;
inline constexpr int vector_width = 16;

} // namespace velgrane::bench::grain_generator_cost
