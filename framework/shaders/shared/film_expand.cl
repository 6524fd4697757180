/* The tonal range between a black and a white point stretched to [0, 1], blended back over the
   frame in one of the blending modes. */
#include "gpu/kernels/blend.h"
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/texel.h"

__kernel void kernel_film_expand(__read_only image2d_t source, __write_only image2d_t destination,
    float black_point, float white_point, float impact, int mode)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float4 in = sampled_color(source, tex.size, tex.gid);
    /* Equal points would divide by zero; the narrowest range stands in. */
    float range = white_point - black_point;
    range = range != 0.0f ? range : 1e-6f;
    float4 s = clamp((in - black_point) / range, 0.0f, 1.0f);
    float4 out = blend(in, s, mode, impact);
    write_image(destination, tex.gid, to_float4(to_float3(out), in.w));
}
