/* The white balance pass: the frame's colour temperature and tint (white_balance.h). */
#include "framework/shaders/shared/white_balance.h"
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/texel.h"

__kernel void kernel_white_balance(
    __read_only image2d_t source, __write_only image2d_t destination, float temperature, float tint)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float4 in = sampled_color(source, texel.size, texel.gid);
    write_image(destination, texel.gid, to_float4(white_balance(to_float3(in), temperature, tint), in.w));
}
