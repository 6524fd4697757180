/* The resizer's kernels: the source mapped onto the destination corner to corner and read with
   one filter per kernel. */
#include "gpu/kernels/bilinear_runs.h"
#include "gpu/kernels/resample.h"
#include "gpu/kernels/resample_runs.h"
#include "gpu/kernels/resample_tile.h"
#include "gpu/kernels/texel.h"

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

/* The shared arrays of a tiled resize: the source texels under the block, and each column's and
   row's tap at 0 (relative to the tile) with its weights. */
#define VLGR_RESAMPLE_TILE_ARRAYS                                                                  \
    VLGR_SHARED float4 cells[VLGR_RESAMPLE_TILE_TEXELS];                                           \
    VLGR_SHARED float4 column_weights[VLGR_RESAMPLE_BLOCK_WIDTH];                                  \
    VLGR_SHARED float4 row_weights[VLGR_RESAMPLE_BLOCK_HEIGHT];                                    \
    VLGR_SHARED int column_taps[VLGR_RESAMPLE_BLOCK_WIDTH];                                        \
    VLGR_SHARED int row_taps[VLGR_RESAMPLE_BLOCK_HEIGHT];                                          \
    VLGR_SHARED int4 tile[1]

/* A block reads the source under it once into a shared tile: positions grow with the texel, so
   the taps of every texel lie between the cells of the block's first and last texels (reads
   clamped to the edge as every tap is). The tile reaches one texel before the tap at 0 and two
   after it, which holds the taps of every filter tiled here. The tile's place, and each column's
   and row's tap and weights (the bicubic weights; the bilinear fraction in x), are worked out
   once per block, by one item and by the first row and column of items: on a CPU device that
   work, repeated by every item, would cost more than the filter. Blocks whose taps would not
   fit, or launched larger than the shared arrays, get a tile width of 0 and read their taps
   from the image. Every item reaches both barriers, as in kernel_convolve2_line. */
VLGR_FUNC int4 resample_load_tile(__read_only image2d_t source, Texel2d texel, int mode, __local float4* cells,
    __local float4* column_weights, __local float4* row_weights, __local int* column_taps, __local int* row_taps,
    __local int4* tile)
{
    int2 source_size = image_size(source);
    int2 block = local_size2();
    int2 item = local_id2();
    if (item.x == 0 && item.y == 0) {
        int2 group = group_id2();
        int2 first = make_int2(group.x * block.x, group.y * block.y);
        int2 last = make_int2(max(min(first.x + block.x, texel.size.x) - 1, first.x),
            max(min(first.y + block.y, texel.size.y) - 1, first.y));
        int2 low = resample_bicubic_base(source_size, first, texel.size);
        int2 high = resample_bicubic_base(source_size, last, texel.size);
        int4 t = make_int4(low.x - 1, low.y - 1, high.x + 3 - (low.x - 1), high.y + 3 - (low.y - 1));
        bool fits = block.x <= VLGR_RESAMPLE_BLOCK_WIDTH && block.y <= VLGR_RESAMPLE_BLOCK_HEIGHT;
        bool tiled = fits && t.z > 0 && t.w > 0 && t.z <= VLGR_RESAMPLE_TILE_TEXELS
            && t.z * t.w <= VLGR_RESAMPLE_TILE_TEXELS;
        tile[0] = tiled ? t : make_int4(0, 0, 0, 0);
    }
    block_barrier();
    int4 t = tile[0];
    for (int ty = item.y; ty < t.w; ty += block.y) {
        for (int tx = item.x; tx < t.z; tx += block.x) {
            cells[ty * t.z + tx] = read_image(source, make_int2(t.x + tx, t.y + ty));
        }
    }
    if (t.z > 0 && (item.x == 0 || item.y == 0)) {
        float2 p = resample_position(source_size, texel);
        BicubicCell c = bicubic_cell(p.x, p.y);
        if (mode != VLGR_Bicubic) {
            float px = p.x - 0.1f;
            float py = p.y - 0.1f;
            c.wx = make_float4(px - floor(px), 0.0f, 0.0f, 0.0f);
            c.wy = make_float4(py - floor(py), 0.0f, 0.0f, 0.0f);
        }
        if (item.y == 0) {
            column_taps[item.x] = c.i - t.x;
            column_weights[item.x] = c.wx;
        }
        if (item.x == 0) {
            row_taps[item.y] = c.j - t.y;
            row_weights[item.y] = c.wy;
        }
    }
    block_barrier();
    return t;
}

__kernel void kernel_bicubic(__read_only image2d_t source, __write_only image2d_t destination)
{
    VLGR_RESAMPLE_TILE_ARRAYS;
    Texel2d texel = get_texel2d(destination);
    int4 t = resample_load_tile(
        source, texel, VLGR_Bicubic, cells, column_weights, row_weights, column_taps, row_taps, tile);
    if (!get_texel_boundary(texel)) {
        return;
    }
    if (t.z == 0) {
        float2 p = resample_position(image_size(source), texel);
        write_image(destination, texel.gid, tex2D_bicubic(source, p.x, p.y));
        return;
    }
    float4 wx = column_weights[local_id2().x];
    float4 wy = row_weights[local_id2().y];
    int tw = t.z;
    __local const float4* at = cells + row_taps[local_id2().y] * tw + column_taps[local_id2().x];
    write_image(destination, texel.gid,
        resample_cubic_row(at - tw, wx) * wy.x + resample_cubic_row(at, wx) * wy.y
            + resample_cubic_row(at + tw, wx) * wy.z + resample_cubic_row(at + 2 * tw, wx) * wy.w);
}

/* kernel_bicubic's result for a reduction by about two in x, in runs of sixteen outputs
   (gpu/kernels/resample_runs.h); any other size is still right, texel by texel. */
__kernel void kernel_bicubic_runs(__read_only image2d_t source, __write_only image2d_t destination)
{
    bicubic_runs(source, destination);
}

/* kernel_bilinear's result in runs of outputs (gpu/kernels/bilinear_runs.h), at any size. */
__kernel void kernel_bilinear_runs(__read_only image2d_t source, __write_only image2d_t destination)
{
    bilinear_runs(source, destination);
}

/* kernel_bilinear's reads texel by texel, in a kernel without its tile: a kernel that holds shared
   arrays and barriers runs its items in the CPU device's barrier regions even where it never
   reaches them (measured a sixth slower than this one for a reduction by two). */
__kernel void kernel_bilinear_reduce(__read_only image2d_t source, __write_only image2d_t destination)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float2 p = resample_position(image_size(source), texel);
    write_image(destination, texel.gid, tex2D_bilinear(source, p.x, p.y));
}

/* The bilinear read of tex2D_bilinear from the tile. The resizer launches kernel_bilinear_runs,
   which gives the same result without barriers. */
__kernel void kernel_bilinear(__read_only image2d_t source, __write_only image2d_t destination)
{
    VLGR_RESAMPLE_TILE_ARRAYS;
    Texel2d texel = get_texel2d(destination);
    int4 t = resample_load_tile(
        source, texel, VLGR_Bilinear, cells, column_weights, row_weights, column_taps, row_taps, tile);
    if (!get_texel_boundary(texel)) {
        return;
    }
    if (t.z == 0) {
        float2 p = resample_position(image_size(source), texel);
        write_image(destination, texel.gid, tex2D_bilinear(source, p.x, p.y));
        return;
    }
    float fx = column_weights[local_id2().x].x;
    float fy = row_weights[local_id2().y].x;
    int tw = t.z;
    __local const float4* at = cells + row_taps[local_id2().y] * tw + column_taps[local_id2().x];
    float4 top = mix(at[0], at[1], fx);
    float4 bottom = mix(at[tw], at[tw + 1], fx);
    write_image(destination, texel.gid, mix(top, bottom, fy));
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

/* The 3 x 3 mean of tex2D_box_average from the tile, summed in its order. */
__kernel void kernel_box_average(__read_only image2d_t source, __write_only image2d_t destination)
{
    VLGR_RESAMPLE_TILE_ARRAYS;
    Texel2d texel = get_texel2d(destination);
    int4 t = resample_load_tile(
        source, texel, VLGR_BoxAverage, cells, column_weights, row_weights, column_taps, row_taps, tile);
    if (!get_texel_boundary(texel)) {
        return;
    }
    if (t.z == 0) {
        float2 p = resample_position(image_size(source), texel);
        write_image(destination, texel.gid, tex2D_box_average(source, p.x, p.y));
        return;
    }
    int tw = t.z;
    __local const float4* at = cells + row_taps[local_id2().y] * tw + column_taps[local_id2().x];
    float4 sum = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            sum += at[dy * tw + dx];
        }
    }
    write_image(destination, texel.gid, make_float4(sum.x / 9.0f, sum.y / 9.0f, sum.z / 9.0f, 1.0f));
}
