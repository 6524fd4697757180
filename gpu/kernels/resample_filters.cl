/* The resizer's kernels: the source mapped onto the destination corner to corner and read with
   one filter per kernel. */
#include "gpu/kernels/resample.h"
#include "gpu/kernels/texel.h"

__kernel void kernel_bilinear(__read_only image2d_t source, __write_only image2d_t destination)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float2 p = resample_position(image_size(source), texel);
    write_image(destination, texel.gid, tex2D_bilinear(source, p.x, p.y));
}

__kernel void kernel_bicubic(__read_only image2d_t source, __write_only image2d_t destination)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float2 p = resample_position(image_size(source), texel);
    write_image(destination, texel.gid, tex2D_bicubic(source, p.x, p.y));
}

__kernel void kernel_smooth_bicubic(__read_only image2d_t source, __write_only image2d_t destination)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float2 p = resample_position(image_size(source), texel);
    write_image(destination, texel.gid, tex2D_smooth_bicubic(source, p.x, p.y));
}

__kernel void kernel_box_average(__read_only image2d_t source, __write_only image2d_t destination)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float2 p = resample_position(image_size(source), texel);
    write_image(destination, texel.gid, tex2D_box_average(source, p.x, p.y));
}
