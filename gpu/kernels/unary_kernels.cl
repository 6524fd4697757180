/* One axis of the separable convolution over a single-channel float buffer. */
#include "gpu/kernels/line_tile.h"
#include "gpu/kernels/shared_enums.h"
#include "gpu/kernels/texel.h"

/* Where tap position p of a line of n elements reads, or -1 when it contributes nothing.
   Wrap mirrors without repeating the first element and with repeating the last; a tap that a
   mirror still leaves outside the line (kernels longer than the line) is skipped rather than
   read from a neighbouring line. */
VLGR_FUNC int convolve_tap(int p, int n, int address)
{
    if (address == VLGR_ADDRESS_CLAMP) {
        return clamp(p, 0, n - 1);
    }
    if (address == VLGR_ADDRESS_WRAP) {
        if (p < 0) {
            p = -p;
        } else if (p >= n) {
            p = 2 * n - 1 - p;
        }
    }
    return p >= 0 && p < n ? p : -1;
}

VLGR_FUNC float convolve_line(__global const float* source, int first, int stride, int position,
    int n, __global const float* weights, int size, int address)
{
    if (size == 0) {
        return source[first + position * stride];
    }
    int half_size = size / 2;
    float sum = 0.0f;
    for (int k = 0; k < size; ++k) {
        int p = convolve_tap(position + k - half_size, n, address);
        if (p >= 0) {
            sum += weights[k] * source[first + p * stride];
        }
    }
    return sum;
}

__kernel void kernel_convolve_horizontal(__global const float* source, __global float* destination,
    int w, int h, __global const float* weights, int size, int address, int channel_index)
{
    int2 gid = global_id2();
    if (gid.x >= w || gid.y >= h) {
        return;
    }
    destination[gid.y * w + gid.x] =
        convolve_line(source, gid.y * w, 1, gid.x, w, weights, size, address);
}

__kernel void kernel_convolve_vertical(__global const float* source, __global float* destination,
    int w, int h, __global const float* weights, int size, int address, int channel_index)
{
    int2 gid = global_id2();
    if (gid.x >= w || gid.y >= h) {
        return;
    }
    destination[gid.y * w + gid.x] = convolve_line(source, gid.x, w, gid.y, h, weights, size, address);
}

/* Every convolved channel of an image in two launches, when all of them keep the image's
   resolution: the split fused into the rows, the columns fused into the merge. The channels
   share one line of taps (weights[k], k < taps, at offsets k - low): each channel's own weights
   centred in it and zero beyond their length, so each channel sums its taps in the order of
   convolve_line and the added zero terms change nothing. */

/* channel_transform on four lanes, each lane on where its flag is set. */
VLGR_FUNC float4 channels_transform(float4 v, float4 slope, float4 offset, uint4 on, int direction, int type)
{
    if (direction != VLGR_Forward && direction != VLGR_Inverse) {
        return v;
    }
    float4 moved;
    if (type == VLGR_log_linear) {
        moved = direction == VLGR_Forward ? exp2(v * slope - offset) : (log2(v) + offset) / slope;
        moved = make_float4(slope.x == 0.0f ? v.x : moved.x, slope.y == 0.0f ? v.y : moved.y,
            slope.z == 0.0f ? v.z : moved.z, slope.w == 0.0f ? v.w : moved.w);
    } else {
        moved = direction == VLGR_Forward ? pow(v, slope) : pow(v, make_float4(1.0f, 1.0f, 1.0f, 1.0f) / slope);
    }
    return make_float4(on.x != 0u ? moved.x : v.x, on.y != 0u ? moved.y : v.y, on.z != 0u ? moved.z : v.z,
        on.w != 0u ? moved.w : v.w);
}

/* The rows of every channel from the image (w x h, the channels' own size). A block splits the
   texels under its rows once into a shared tile, reach texels beyond it on either side (clamped
   to the edge); every tap of a row lands in it. Every item passes the barrier. */
/* The row sum of texel x of the tile's row, whose first texel is at origin. */
VLGR_FUNC float4 convolve_split_row_texel(__local const float4* row, int origin, int x, int w,
    __global const float4* weights, int taps, int low, int address)
{
    float4 sum = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    if (x - low >= 0 && x - low + taps <= w) {
        __local const float4* at = row + x - low - origin;
        for (int k = 0; k < taps; ++k) {
            sum += weights[k] * at[k];
        }
    } else {
        for (int k = 0; k < taps; ++k) {
            int p = convolve_tap(x + k - low, w, address);
            if (p >= 0) {
                sum += weights[k] * row[p - origin];
            }
        }
    }
    return sum;
}

__kernel void kernel_convolve_split_rows(__read_only image2d_t source, __global float4* rows, int w, int h,
    __global const float4* weights, int taps, int low, int reach, int address, float4 slope, float4 offset,
    uint4 transform, int direction, int trtype)
{
    VLGR_SHARED float4 tile[VLGR_LINE_TILE_TEXELS];
    int2 gid = global_id2();
    int2 item = local_id2();
    int2 block = local_size2();
    int span = block.x + 2 * reach;
    int origin = gid.x - item.x - reach;
    int y = min(gid.y, h - 1);
    __local float4* row = tile + item.y * span;
    for (int a = item.x; a < span; a += block.x) {
        float4 color = read_image(source, make_int2(clamp(origin + a, 0, w - 1), y));
        row[a] = channels_transform(color, slope, offset, transform, direction, trtype);
    }
    block_barrier();
    if (gid.x >= w || gid.y >= h) {
        return;
    }
    rows[gid.y * w + gid.x] = convolve_split_row_texel(row, origin, gid.x, w, weights, taps, low, address);
}

/* The column sum of a texel from the rows. */
VLGR_FUNC float4 convolve_column_sum(__global const float4* rows, int2 gid, int w, int h,
    __global const float4* weights, int taps, int low, int address)
{
    float4 sum = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    if (gid.y - low >= 0 && gid.y - low + taps <= h) {
        __global const float4* at = rows + (gid.y - low) * w + gid.x;
        for (int k = 0; k < taps; ++k) {
            sum += weights[k] * at[k * w];
        }
    } else {
        for (int k = 0; k < taps; ++k) {
            int p = convolve_tap(gid.y + k - low, h, address);
            if (p >= 0) {
                sum += weights[k] * rows[p * w + gid.x];
            }
        }
    }
    return sum;
}

/* A texel's column sum moved back through the transform into its convolved channels, the others
   the base texel's. */
VLGR_FUNC void convolve_merge_texel(__read_only image2d_t base, __write_only image2d_t destination, int2 gid,
    float4 sum, uint4 convolved, float4 slope, float4 offset, uint4 transform, int direction, int trtype)
{
    float4 v = channels_transform(sum, slope, offset, transform, direction, trtype);
    float4 color = read_image(base, gid);
    write_image(destination, gid, make_float4(convolved.x != 0u ? v.x : color.x, convolved.y != 0u ? v.y : color.y,
        convolved.z != 0u ? v.z : color.z, convolved.w != 0u ? v.w : color.w));
}

/* The columns of every channel from the rows, moved back through the transform (its inverse
   direction given) into the convolved channels of the base texel and written to the
   destination (which may be the base). */
__kernel void kernel_convolve_columns_merge(__read_only image2d_t base, __write_only image2d_t destination,
    __global const float4* rows, int w, int h, __global const float4* weights, int taps, int low, int address,
    uint4 convolved, float4 slope, float4 offset, uint4 transform, int direction, int trtype)
{
    int2 gid = global_id2();
    if (gid.x >= w || gid.y >= h) {
        return;
    }
    convolve_merge_texel(base, destination, gid, convolve_column_sum(rows, gid, w, h, weights, taps, low, address),
        convolved, slope, offset, transform, direction, trtype);
}

/* The channels flagged in `kept` (left alone by the blur and by the transform) take the texel's own
   value instead of their sum, so that the merge finds them in the rows. */
VLGR_FUNC float4 convolve_kept(float4 sum, float4 own, uint4 kept)
{
    return make_float4(kept.x != 0u ? own.x : sum.x, kept.y != 0u ? own.y : sum.y, kept.z != 0u ? own.z : sum.z,
        kept.w != 0u ? own.w : sum.w);
}

/* kernel_convolve_split_rows with each item summing a run of VLGR_CONVOLVE2_RUN (line_tile.h)
   neighbouring texels of its row at once, one texel per quarter of a float16, each texel's taps
   summed in the same order. The launch has one item per run; the block's tile holds the texels
   of its runs. Runs that reach a border or the row's end take their texels one at a time. */
__kernel void kernel_convolve_split_rows_runs(__read_only image2d_t source, __global float4* rows, int w, int h,
    __global const float4* weights, int taps, int low, int reach, int address, float4 slope, float4 offset,
    uint4 transform, int direction, int trtype, uint4 kept)
{
    VLGR_SHARED float4 tile[VLGR_LINE_TILE_TEXELS];
    int2 gid = global_id2();
    int2 item = local_id2();
    int2 block = local_size2();
    int span = block.x * VLGR_CONVOLVE2_RUN + 2 * reach;
    int x0 = gid.x * VLGR_CONVOLVE2_RUN;
    int origin = x0 - item.x * VLGR_CONVOLVE2_RUN - reach;
    int y = min(gid.y, h - 1);
    __local float4* row = tile + item.y * span;
    for (int a = item.x; a < span; a += block.x) {
        float4 color = read_image(source, make_int2(clamp(origin + a, 0, w - 1), y));
        row[a] = channels_transform(color, slope, offset, transform, direction, trtype);
    }
    block_barrier();
    if (x0 >= w || gid.y >= h) {
        return;
    }
    if (x0 - low >= 0 && x0 + VLGR_CONVOLVE2_RUN - 1 - low + taps <= w) {
        __local const float4* at = row + x0 - low - origin;
        float16 sum = vlgr_splat_float16(0.0f);
        for (int k = 0; k < taps; ++k) {
            float4 weight = weights[k];
            sum += make_float16_quarters(weight, weight, weight, weight)
                * make_float16_quarters(at[k], at[k + 1], at[k + 2], at[k + 3]);
        }
        __global float4* out = rows + gid.y * w + x0;
        __local const float4* own = row + x0 - origin;
        out[0] = convolve_kept(vlgr_quarter0(sum), own[0], kept);
        out[1] = convolve_kept(vlgr_quarter1(sum), own[1], kept);
        out[2] = convolve_kept(vlgr_quarter2(sum), own[2], kept);
        out[3] = convolve_kept(vlgr_quarter3(sum), own[3], kept);
        return;
    }
    for (int r = 0; r < VLGR_CONVOLVE2_RUN && x0 + r < w; ++r) {
        rows[gid.y * w + x0 + r] = convolve_kept(
            convolve_split_row_texel(row, origin, x0 + r, w, weights, taps, low, address), row[x0 + r - origin], kept);
    }
}

/* convolve_merge_texel where the channels flagged in `kept` come with the texel's row (the split
   kept them there), and the base is read only for channels neither convolved nor kept. */
VLGR_FUNC void convolve_merge_kept_texel(__read_only image2d_t base, __write_only image2d_t destination, int2 gid,
    float4 sum, __global const float4* rows, int w, uint4 convolved, uint4 kept, float4 slope, float4 offset,
    uint4 transform, int direction, int trtype)
{
    if ((convolved.x | kept.x) == 0u || (convolved.y | kept.y) == 0u || (convolved.z | kept.z) == 0u
        || (convolved.w | kept.w) == 0u) {
        convolve_merge_texel(base, destination, gid, sum, convolved, slope, offset, transform, direction, trtype);
        return;
    }
    float4 v = channels_transform(sum, slope, offset, transform, direction, trtype);
    float4 own = rows[gid.y * w + gid.x];
    write_image(destination, gid, make_float4(convolved.x != 0u ? v.x : own.x, convolved.y != 0u ? v.y : own.y,
        convolved.z != 0u ? v.z : own.z, convolved.w != 0u ? v.w : own.w));
}

/* kernel_convolve_columns_merge with each item summing a run of VLGR_CONVOLVE2_RUN neighbouring
   texels of its row at once (one texel per quarter of a float16, each texel's taps in the same
   order); runs that reach the top or bottom, or the row's end, take their texels one at a time. */
__kernel void kernel_convolve_columns_merge_runs(__read_only image2d_t base, __write_only image2d_t destination,
    __global const float4* rows, int w, int h, __global const float4* weights, int taps, int low, int address,
    uint4 convolved, float4 slope, float4 offset, uint4 transform, int direction, int trtype, uint4 kept)
{
    int2 gid = global_id2();
    int x0 = gid.x * VLGR_CONVOLVE2_RUN;
    if (x0 >= w || gid.y >= h) {
        return;
    }
    if (x0 + VLGR_CONVOLVE2_RUN <= w && gid.y - low >= 0 && gid.y - low + taps <= h) {
        __global const float4* at = rows + (gid.y - low) * w + x0;
        float16 sum = vlgr_splat_float16(0.0f);
        for (int k = 0; k < taps; ++k) {
            float4 weight = weights[k];
            __global const float4* line = at + k * w;
            sum += make_float16_quarters(weight, weight, weight, weight)
                * make_float16_quarters(line[0], line[1], line[2], line[3]);
        }
        convolve_merge_kept_texel(base, destination, make_int2(x0, gid.y), vlgr_quarter0(sum), rows, w, convolved,
            kept, slope, offset, transform, direction, trtype);
        convolve_merge_kept_texel(base, destination, make_int2(x0 + 1, gid.y), vlgr_quarter1(sum), rows, w,
            convolved, kept, slope, offset, transform, direction, trtype);
        convolve_merge_kept_texel(base, destination, make_int2(x0 + 2, gid.y), vlgr_quarter2(sum), rows, w,
            convolved, kept, slope, offset, transform, direction, trtype);
        convolve_merge_kept_texel(base, destination, make_int2(x0 + 3, gid.y), vlgr_quarter3(sum), rows, w,
            convolved, kept, slope, offset, transform, direction, trtype);
        return;
    }
    for (int r = 0; r < VLGR_CONVOLVE2_RUN && x0 + r < w; ++r) {
        int2 texel = make_int2(x0 + r, gid.y);
        convolve_merge_kept_texel(base, destination, texel,
            convolve_column_sum(rows, texel, w, h, weights, taps, low, address), rows, w, convolved, kept, slope,
            offset, transform, direction, trtype);
    }
}
