/* Mirror copies: nearest reads, the source's size kept. */
#include "gpu/kernels/texel.h"

__kernel void kernel_flip(__read_only image2d_t source, __write_only image2d_t destination,
    uint horizon, uint vertical)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    int x = horizon != 0u ? texel.size.x - 1 - texel.gid.x : texel.gid.x;
    int y = vertical != 0u ? texel.size.y - 1 - texel.gid.y : texel.gid.y;
    write_image(destination, texel.gid, read_image(source, make_int2(x, y)));
}
