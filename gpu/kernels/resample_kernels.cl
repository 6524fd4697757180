/* Copies that move texels around: quarter turns and windows (nearest reads, clamped to the
   source edge). */
#include "gpu/kernels/texel.h"

/* up 1: anticlockwise quarter turn (y axis down); up 2: clockwise; anything else copies. The
   destination has the source's width and height exchanged for a turn. */
__kernel void kernel_rotate90(__read_only image2d_t source, __write_only image2d_t destination, int up)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    int2 from = texel.gid;
    if (up == 1) {
        from = make_int2(texel.size.y - 1 - texel.gid.y, texel.gid.x);
    } else if (up == 2) {
        from = make_int2(texel.gid.y, texel.size.x - 1 - texel.gid.x);
    }
    write_image(destination, texel.gid, read_image(source, from));
}

__kernel void kernel_crop(__read_only image2d_t source, __write_only image2d_t destination,
    int origin_left, int origin_top)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    int2 from = make_int2(texel.gid.x + origin_left, texel.gid.y + origin_top);
    write_image(destination, texel.gid, read_image(source, from));
}
