/*
 * Embeds the OpenCL C source of four small probe kernels as a character array with its length
 * beside it. The host compiler sees only text; the kernels are compiled when an OpenCL program is
 * built from it.
 */
#include "tests/gpu/probe_kernels.h"

#include <cstdint>

extern "C" {
// A const object at namespace scope has internal linkage in C++ by default. These earlier
// declarations give both symbols external linkage and unmangled names, so they can be found by
// name.
extern const char tests_gpu_probe_kernels_cl[];
extern const std::uint32_t tests_gpu_probe_kernels_cl_len;
}

// Each kernel ignores work items beyond its extent, so the global size may be rounded up past the
// image.
const char tests_gpu_probe_kernels_cl[] = R"CL(
__kernel void kernel_probe_fill(__write_only image2d_t destination, float value)
{
    int2 gid = (int2)(get_global_id(0), get_global_id(1));
    if (gid.x >= get_image_width(destination) || gid.y >= get_image_height(destination)) return;
    write_imagef(destination, gid, (float4)(value, value, value, 1.0f));
}

__constant sampler_t probe_nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

__kernel void kernel_probe_offset(__read_only image2d_t source, __write_only image2d_t destination, float offset)
{
    int2 gid = (int2)(get_global_id(0), get_global_id(1));
    if (gid.x >= get_image_width(destination) || gid.y >= get_image_height(destination)) return;
    float4 c = read_imagef(source, probe_nearest, gid);
    write_imagef(destination, gid, (float4)(c.x + offset, c.y + offset, c.z + offset, c.w));
}

__kernel void kernel_probe_read(__read_only image2d_t source, __global float4* out)
{
    int2 gid = (int2)(get_global_id(0), get_global_id(1));
    int w = get_image_width(source);
    if (gid.x >= w || gid.y >= get_image_height(source)) return;
    out[gid.y * w + gid.x] = read_imagef(source, probe_nearest, gid);
}

__kernel void kernel_probe_count(__global uint* counter, uint width, uint height)
{
    if (get_global_id(0) < width && get_global_id(1) < height) atomic_inc(counter);
}
)CL";
// Leaves out the terminating null that sizeof counts.
const std::uint32_t tests_gpu_probe_kernels_cl_len = sizeof(tests_gpu_probe_kernels_cl) - 1;
