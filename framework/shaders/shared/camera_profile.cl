/* The camera's own encoding converted through its profile cube. */
#include "gpu/kernels/clut_lookup.h"
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/texel.h"

__kernel void kernel_velgrane_camera_profile(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image3d_t camera_lut)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float4 in = sampled_color(source, tex.size, tex.gid);
    float3 rgb = to_float3(clut_read_3d_mirrored(camera_lut, to_float3(in)));
    write_image(destination, tex.gid, to_float4(rgb, in.w));
}
