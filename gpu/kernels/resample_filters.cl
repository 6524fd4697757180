/* The resizer's kernels: the source mapped onto the destination corner to corner and read with
   one filter per kernel. */
#include "gpu/kernels/line_tile.h"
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

/* The tap at 0 of the bicubic cell of texel gid of a destination of a size (bicubic_cell's i
   and j). */
VLGR_FUNC int2 resample_bicubic_base(int2 source_size, int2 gid, int2 size)
{
    Texel2d texel;
    texel.gid = gid;
    texel.size = size;
    float2 p = resample_position(source_size, texel);
    return make_int2((int)floor(p.x - 0.1f), (int)floor(p.y - 0.1f));
}

VLGR_FUNC float4 resample_cubic_row(__local const float4* at, float4 w)
{
    return at[-1] * w.x + at[0] * w.y + at[1] * w.z + at[2] * w.w;
}

/* A block reads the source under it once into a shared tile: positions grow with the texel, so
   the taps of every texel lie between the cells of the block's first and last texels (reads
   clamped to the edge as every tap is). Blocks whose taps would not fit read them from the
   image. */
__kernel void kernel_bicubic(__read_only image2d_t source, __write_only image2d_t destination)
{
    VLGR_SHARED float4 cells[VLGR_LINE_TILE_TEXELS];
    Texel2d texel = get_texel2d(destination);
    int2 source_size = image_size(source);
    int2 block = local_size2();
    int2 item = local_id2();
    int2 group = group_id2();
    int2 first = make_int2(group.x * block.x, group.y * block.y);
    int2 last = make_int2(max(min(first.x + block.x, texel.size.x) - 1, first.x),
        max(min(first.y + block.y, texel.size.y) - 1, first.y));
    int2 low = resample_bicubic_base(source_size, first, texel.size);
    int2 high = resample_bicubic_base(source_size, last, texel.size);
    int ox = low.x - 1;
    int oy = low.y - 1;
    int tw = high.x + 3 - ox;
    int th = high.y + 3 - oy;
    bool tiled = tw > 0 && th > 0 && tw <= VLGR_LINE_TILE_TEXELS && tw * th <= VLGR_LINE_TILE_TEXELS;
    /* Every item reaches the barrier, as in kernel_convolve2_line. */
    if (!tiled) {
        th = 0;
    }
    for (int ty = item.y; ty < th; ty += block.y) {
        for (int tx = item.x; tx < tw; tx += block.x) {
            cells[ty * tw + tx] = read_image(source, make_int2(ox + tx, oy + ty));
        }
    }
    block_barrier();
    if (!get_texel_boundary(texel)) {
        return;
    }
    float2 p = resample_position(source_size, texel);
    if (!tiled) {
        write_image(destination, texel.gid, tex2D_bicubic(source, p.x, p.y));
        return;
    }
    BicubicCell c = bicubic_cell(p.x, p.y);
    __local const float4* at = cells + (c.j - oy) * tw + (c.i - ox);
    write_image(destination, texel.gid,
        resample_cubic_row(at - tw, c.wx) * c.wy.x + resample_cubic_row(at, c.wx) * c.wy.y
            + resample_cubic_row(at + tw, c.wx) * c.wy.z + resample_cubic_row(at + 2 * tw, c.wx) * c.wy.w);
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
