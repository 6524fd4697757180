/* The false-colour view: every pixel takes the palette entry of its luminance band. */
#include "gpu/kernels/texel.h"

__kernel void kernel_falseColor(__read_only image2d_t source, __write_only image2d_t destination,
    __global float* color_map, int levels)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float4 c = sampled_color(source, tex.size, tex.gid);
    float luminance = dot(make_float3(c.x, c.y, c.z), make_float3(0.2125f, 0.7154f, 0.0721f));
    /* Clamped as a float, so a huge or NaN luminance never reaches the integer conversion. */
    float band = clamp(trunc(luminance * (float)(levels - 1)), 0.0f, (float)(levels - 1));
    int index = band >= 0.0f ? (int)band : 0;
    write_image(destination, tex.gid,
        make_float4(color_map[3 * index], color_map[3 * index + 1], color_map[3 * index + 2], c.w));
}
