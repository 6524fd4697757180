/* Fades the film look: the processed frame mixed over the unprocessed one by the opacity,
   keeping the unprocessed alpha. */
#include "gpu/kernels/texel.h"

__kernel void kernel_velgrane_output_blend(__read_only image2d_t inTexture, __write_only image2d_t outTexture,
    __read_only image2d_t source, float opacity)
{
    Texel2d texel = get_texel2d(outTexture);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float4 p = sampled_color(inTexture, texel.size, texel.gid);
    float4 o = sampled_color(source, texel.size, texel.gid);
    write_image(outTexture, texel.gid, to_float4(mix(to_float3(o), to_float3(p), opacity), o.w));
}
