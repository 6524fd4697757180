/* Marks clipped shadows blue and clipped highlights red. */
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/texel.h"

__kernel void kernel_clipping_colors(
    __read_only image2d_t inTexture, __write_only image2d_t outTexture, float low, float high)
{
    Texel2d texel = get_texel2d(outTexture);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float4 c = sampled_color(inTexture, texel.size, texel.gid);
    float luminance = lum(to_float3(c));
    float3 rgb = to_float3(c);
    if (luminance <= low) {
        rgb = make_float3(0.0f, 0.0f, 1.0f);
    } else if (luminance >= high) {
        rgb = make_float3(1.0f, 0.0f, 0.0f);
    }
    write_image(outTexture, texel.gid, to_float4(rgb, c.w));
}
