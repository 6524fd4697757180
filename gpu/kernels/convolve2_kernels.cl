/* One axis of the fast blur: pairs of taps folded into bilinear reads, symmetric about the
   texel. The input is read at the output's own texel coordinates. */
#include "gpu/kernels/texel.h"

/* A tap coordinate beyond the image folds onto the texel itself, so a flat image stays flat
   up to its border. */
VLGR_FUNC float convolve2_coordinate(float c, int own, int size)
{
    return c < 0.0f || c > (float)(size - 1) ? (float)own : c;
}

__kernel void kernel_convolve2_line(__read_only image2d_t source, __write_only image2d_t destination,
    __global const float* weights, __global const float* offsets, int samples, float2 direction)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float4 result = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    float x = (float)texel.gid.x;
    float y = (float)texel.gid.y;
    for (int i = 0; i < samples; ++i) {
        float dx = direction.x * offsets[i];
        float dy = direction.y * offsets[i];
        float4 first = tex2D_bilinear(source,
            convolve2_coordinate(x + dx, texel.gid.x, texel.size.x),
            convolve2_coordinate(y + dy, texel.gid.y, texel.size.y));
        float4 second = tex2D_bilinear(source,
            convolve2_coordinate(x - dx, texel.gid.x, texel.size.x),
            convolve2_coordinate(y - dy, texel.gid.y, texel.size.y));
        result += (first + second) * weights[i];
    }
    write_image(destination, texel.gid, result);
}
