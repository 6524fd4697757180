/* The print's saturation: the frame laid over its own grey with the saturation as both the
   layer's alpha and the blend's opacity, so chroma scales by s squared up to s = 1. */
#include "gpu/kernels/blend.h"
#include "gpu/kernels/texel.h"

__kernel void kernel_film_saturation(
    __read_only image2d_t source, __write_only image2d_t destination, float level, float saturation)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float4 in = sampled_color(source, texel.size, texel.gid);
    float grey = lum(to_float3(in));
    float4 base = to_float4(mix(make_float3(grey, grey, grey), to_float3(in), level), 1.0f);
    write_image(destination, texel.gid, blend(base, in, VLGR_Normal, saturation));
}
