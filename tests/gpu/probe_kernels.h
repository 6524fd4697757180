#pragma once

// A small kernel source of these suites, found by its library path among the program's own
// symbols. Its kernels:
//   kernel_probe_fill(write_only image2d_t destination, float value): (value, value, value, 1)
//   kernel_probe_offset(read_only image2d_t source, write_only image2d_t destination,
//       float offset): the source texel with offset added to red, green and blue
//   kernel_probe_read(read_only image2d_t source, global float4* out): out[y * w + x] = texel
//   kernel_probe_count(global uint* counter, uint width, uint height): counts the work items
//       inside width x height
inline constexpr const char* probe_library_path = "tests/gpu/probe_kernels.cl";
