/*
 * Embeds the OpenCL source of the probe kernel in the test binary as a character array with its
 * length.
 */
#include "tests/kernels/film_kernel_probe.h"

#include <cstdint>

extern "C" {
// A const at namespace scope has internal linkage in C++; declaring both extern first, with C
// linkage, exports them under unmangled names that a symbol lookup can find.
extern const char tests_kernels_film_kernel_probe_cl[];
extern const std::uint32_t tests_kernels_film_kernel_probe_cl_len;
}

const char tests_kernels_film_kernel_probe_cl[] = R"CL(
__constant sampler_t probe_nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

__kernel void kernel_probe_film_args(__read_only image2d_t source, __write_only image2d_t destination,
    float offset, float2 pair, uint flag, int4 counts)
{
    int2 gid = (int2)(get_global_id(0), get_global_id(1));
    if (gid.x >= get_image_width(destination) || gid.y >= get_image_height(destination)) return;
    float4 c = read_imagef(source, probe_nearest, gid);
    float blue = flag ? (float)counts.x : (float)counts.w;
    write_imagef(destination, gid, (float4)(c.x + offset, pair.x - pair.y, blue, c.w));
}
)CL";
// Leaves out the literal's terminating null.
const std::uint32_t tests_kernels_film_kernel_probe_cl_len = sizeof(tests_kernels_film_kernel_probe_cl) - 1;
