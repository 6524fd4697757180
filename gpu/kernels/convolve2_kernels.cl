/* One axis of the fast blur: pairs of taps folded into bilinear reads, symmetric about the
   texel. The input is read at the output's own texel coordinates. */
#include "gpu/kernels/line_tile.h"
#include "gpu/kernels/texel.h"

/* A tap coordinate beyond the image folds onto the texel itself, so a flat image stays flat
   up to its border. */
VLGR_FUNC float convolve2_coordinate(float c, int own, int size)
{
    return c < 0.0f || c > (float)(size - 1) ? (float)own : c;
}

/* The pass of one texel read straight from the image, for any direction. */
VLGR_FUNC float4 convolve2_direct(__read_only image2d_t source, Texel2d texel, __global const float* weights,
    __global const float* offsets, int samples, float2 direction)
{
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
    return result;
}

/* The bilinear read at coordinate c along a line already blended across the axis; origin is
   the coordinate of line[0]. */
VLGR_FUNC float4 convolve2_line_tap(__local const float4* line, int origin, float c)
{
    float p = c - 0.1f;
    float fi = floor(p);
    int i = (int)fi - origin;
    return mix(line[i], line[i + 1], p - fi);
}

/* The pass of one texel read tap by tap from the image, for any direction (and the passes along
   rows and columns whose tile would not fit kernel_convolve2_axis). */
__kernel void kernel_convolve2_line(__read_only image2d_t source, __write_only image2d_t destination,
    __global const float* weights, __global const float* offsets, int samples, float2 direction)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    write_image(destination, texel.gid, convolve2_direct(source, texel, weights, offsets, samples, direction));
}

/* One texel of a pass along an axis from its line of the tile: the unfolded kernel where all its
   taps fall inside the image, else the pairs folded as kernel_convolve2_line folds them. */
VLGR_FUNC float4 convolve2_axis_texel(__local const float4* line, int origin, int own, int n,
    __global const float* weights, __global const float* offsets, int samples, __global const float* taps,
    int first, int count, float reach_f)
{
    float4 result = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    float x = (float)own;
    if (x - reach_f >= 0.0f && x + reach_f <= (float)(n - 1)) {
        __local const float4* at = line + (own - origin) + first;
        for (int k = 0; k < count; ++k) {
            result += at[k] * taps[k];
        }
    } else {
        for (int i = 0; i < samples; ++i) {
            result += (convolve2_line_tap(line, origin, convolve2_coordinate(x + offsets[i], own, n))
                + convolve2_line_tap(line, origin, convolve2_coordinate(x - offsets[i], own, n)))
                * weights[i];
        }
    }
    return result;
}

/* The pass along rows (axis 0) or columns (axis 1) with its unfolded kernel worked out by the
   host: taps[k] weighs the texel at offset first + k of the line blended across the axis, and
   reach_f is the largest offset. Along the axis the image is read once per block into a shared
   tile: the block's lines and the one before them across the axis, reach + 2 texels beyond the
   block on either side (reads clamped to the edge as the bilinear filter's are), then blended
   across the axis at the fraction the filter gives each line. A texel whose taps all fall inside
   the image sums the unfolded kernel; near the border the pairs fold as kernel_convolve2_line
   folds them. The launch block must keep the tile within VLGR_LINE_TILE_TEXELS. Every item passes
   both barriers: a return before them is not safe on every runtime. */
__kernel void kernel_convolve2_axis(__read_only image2d_t source, __write_only image2d_t destination,
    __global const float* weights, __global const float* offsets, int samples, __global const float* taps,
    int first, int count, float reach_f, int axis)
{
    VLGR_SHARED float4 lines[VLGR_LINE_TILE_TEXELS];
    VLGR_SHARED float4 blended[VLGR_LINE_TILE_TEXELS];
    int2 gid = global_id2();
    int2 item = local_id2();
    int2 block = local_size2();
    int2 size = image_size(destination);
    bool columns = axis != 0;
    int along_items = columns ? block.y : block.x;
    int across_items = columns ? block.x : block.y;
    int la = columns ? item.y : item.x;
    int lc = columns ? item.x : item.y;
    int own = columns ? gid.y : gid.x;
    int line_index = columns ? gid.x : gid.y;
    int n = columns ? size.y : size.x;
    int reach = (int)ceil(reach_f);
    int span = along_items + 2 * reach + 4;
    int origin = own - la - reach - 2;
    int c0 = line_index - lc - 1;
    for (int c = lc; c <= across_items; c += across_items) {
        for (int a = la; a < span; a += along_items) {
            lines[c * span + a] = read_image(source, columns ? make_int2(c0 + c, origin + a) : make_int2(origin + a, c0 + c));
        }
    }
    block_barrier();
    float pc = (float)line_index - 0.1f;
    float fc = pc - floor(pc);
    __local float4* line = blended + lc * span;
    for (int a = la; a < span; a += along_items) {
        line[a] = mix(lines[lc * span + a], lines[(lc + 1) * span + a], fc);
    }
    block_barrier();
    if (gid.x >= size.x || gid.y >= size.y) {
        return;
    }
    write_image(destination, gid,
        convolve2_axis_texel(line, origin, own, n, weights, offsets, samples, taps, first, count, reach_f));
}

/* kernel_convolve2_axis with each item summing a run of VLGR_CONVOLVE2_RUN (4, line_tile.h) neighbouring texels
   along the axis at once, one texel per quarter of a float16 (this device computes vectors far
   faster than float4), each texel's taps summed in the same order. The launch has one item per
   run along the axis; the block's tile holds the texels of its runs. Runs that reach a border,
   or the image's end, take the texels one at a time as kernel_convolve2_axis does. */
__kernel void kernel_convolve2_axis_runs(__read_only image2d_t source, __write_only image2d_t destination,
    __global const float* weights, __global const float* offsets, int samples, __global const float* taps,
    int first, int count, float reach_f, int axis)
{
    VLGR_SHARED float4 lines[VLGR_LINE_TILE_TEXELS];
    VLGR_SHARED float4 blended[VLGR_LINE_TILE_TEXELS];
    int2 gid = global_id2();
    int2 item = local_id2();
    int2 block = local_size2();
    int2 size = image_size(destination);
    bool columns = axis != 0;
    int along_items = columns ? block.y : block.x;
    int across_items = columns ? block.x : block.y;
    int la = columns ? item.y : item.x;
    int lc = columns ? item.x : item.y;
    int run0 = (columns ? gid.y : gid.x) * VLGR_CONVOLVE2_RUN;
    int line_index = columns ? gid.x : gid.y;
    int n = columns ? size.y : size.x;
    int lines_across = columns ? size.x : size.y;
    int reach = (int)ceil(reach_f);
    int span = along_items * VLGR_CONVOLVE2_RUN + 2 * reach + 4;
    int origin = run0 - la * VLGR_CONVOLVE2_RUN - reach - 2;
    int c0 = line_index - lc - 1;
    for (int c = lc; c <= across_items; c += across_items) {
        for (int a = la; a < span; a += along_items) {
            lines[c * span + a] = read_image(source, columns ? make_int2(c0 + c, origin + a) : make_int2(origin + a, c0 + c));
        }
    }
    block_barrier();
    float pc = (float)line_index - 0.1f;
    float fc = pc - floor(pc);
    __local float4* line = blended + lc * span;
    for (int a = la; a < span; a += along_items) {
        line[a] = mix(lines[lc * span + a], lines[(lc + 1) * span + a], fc);
    }
    block_barrier();
    if (line_index >= lines_across || run0 >= n) {
        return;
    }
    if ((float)run0 - reach_f >= 0.0f && (float)(run0 + VLGR_CONVOLVE2_RUN - 1) + reach_f <= (float)(n - 1)) {
        __local const float4* at = line + (run0 - origin) + first;
        float16 sum = vlgr_splat_float16(0.0f);
        for (int k = 0; k < count; ++k) {
            sum += make_float16_quarters(at[k], at[k + 1], at[k + 2], at[k + 3]) * taps[k];
        }
        float run[16];
        vlgr_store_float16(sum, run);
        for (int r = 0; r < VLGR_CONVOLVE2_RUN; ++r) {
            int own = run0 + r;
            write_image(destination, columns ? make_int2(line_index, own) : make_int2(own, line_index),
                make_float4(run[4 * r], run[4 * r + 1], run[4 * r + 2], run[4 * r + 3]));
        }
        return;
    }
    for (int r = 0; r < VLGR_CONVOLVE2_RUN && run0 + r < n; ++r) {
        int own = run0 + r;
        write_image(destination, columns ? make_int2(line_index, own) : make_int2(own, line_index),
            convolve2_axis_texel(line, origin, own, n, weights, offsets, samples, taps, first, count, reach_f));
    }
}
