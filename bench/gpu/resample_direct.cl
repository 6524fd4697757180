/* The bilinear resize in its direct form, before its blocks shared a tile of the source: every
   item reads its four taps from the image. The resize bench times it beside the library's
   kernel_bilinear. */
#include "gpu/kernels/resample.h"
#include "gpu/kernels/texel.h"

__kernel void kernel_bilinear_direct(__read_only image2d_t source, __write_only image2d_t destination)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float2 p = resample_position(image_size(source), texel);
    write_image(destination, texel.gid, tex2D_bilinear(source, p.x, p.y));
}
