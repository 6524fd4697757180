#pragma once

// A kernel source of the frame suite, found by its library path among the program's own
// symbols. Its kernel:
//   kernel_probe_film_args(read_only image2d_t source, write_only image2d_t destination,
//       float offset, float2 pair, uint flag, int4 counts): the source texel with red + offset,
//       green = pair.x - pair.y, blue = flag ? counts.x : counts.w, alpha kept
inline constexpr const char* film_probe_library_path = "tests/kernels/film_kernel_probe.cl";
