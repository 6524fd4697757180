/* One axis of the fast blur: pairs of taps folded into bilinear reads, symmetric about the
   texel. The input is read at the output's own texel coordinates. */
#include "gpu/kernels/half_round.h"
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

/* A blurred texel of the pass along columns from the rows kept of the pass along rows: ring
   holds the rows' texels blended across columns, row r in slot r % rows, width texels each; at
   is the item's run in a row. Rows above the image read row 0, as the image's reads clamp. */
VLGR_FUNC float4 convolve2_kept_tap(__local const float4* ring, int rows, int width, int at, int lane, float c)
{
    float p = c - 0.1f;
    float fi = floor(p);
    int i = (int)fi;
    int low = (i < 0 ? 0 : i) % rows;
    int high = (i + 1) % rows;
    return mix(ring[low * width + at + lane], ring[high * width + at + lane], p - fi);
}

/* Both passes of the fast blur in one launch, in the same arithmetic as kernel_convolve2_axis_runs
   along rows into a half-float texture and then along columns: the row pass's texels are rounded
   to half as that texture stored them. Each block walks down a strip of 4 x items columns over
   chunk_rows rows (the last chunk shorter), step_rows rows at a time: it reads the source rows of
   a step once, blended across rows into a shared line each, sums the rows' unfolded kernel (or
   folded pairs near the left and right borders) for its columns and the one before them, blends
   those across columns into a ring of the rows that the column sums still reach, and sums the
   columns for the step's rows from the ring. The ring keeps step_rows + 2 (reach + 2) rows. The
   host keeps the shared arrays within VLGR_BLUR_TILE_TEXELS. Every item passes every barrier:
   the loops' bounds are the block's own. */
__kernel void kernel_convolve2_tile(__read_only image2d_t source, __write_only image2d_t destination,
    __global const float* weights, __global const float* offsets, int samples, __global const float* taps,
    int first, int count, float reach_f, int step_rows, int chunk_rows)
{
    /* float16s, so that the ring's runs are aligned to them */
    VLGR_SHARED float16 tile16[VLGR_BLUR_TILE_TEXELS / 4];
    __local float4* tile = (__local float4*)tile16;
    int items = local_size2().x;
    int lx = local_id2().x;
    int2 group = group_id2();
    int2 size = image_size(destination);
    int width = items * VLGR_CONVOLVE2_RUN;
    int x0 = group.x * width;
    int y0 = group.y * chunk_rows;
    int y1 = min(y0 + chunk_rows, size.y);
    int reach = (int)ceil(reach_f);
    int span = width + 1 + 2 * reach + 4;
    int origin = x0 - 1 - reach - 2;
    int rows = step_rows + 2 * reach + 4;
    __local float4* ring = tile;
    __local float4* lines = ring + rows * width;
    __local float4* carry = lines + step_rows * span;
    __local float4* across = carry + span;
    int run0 = x0 + lx * VLGR_CONVOLVE2_RUN;
    int at = lx * VLGR_CONVOLVE2_RUN;
    bool run_inside = (float)run0 - reach_f >= 0.0f
        && (float)(run0 + VLGR_CONVOLVE2_RUN - 1) + reach_f <= (float)(size.x - 1);
    int produced = max(y0 - reach - 2, 0);
    for (int y = y0; y < y1; y += step_rows) {
        int need = min(y + step_rows + reach + 2, size.y);
        while (produced < need) {
            int n = min(step_rows, need - produced);
            /* Source rows produced - 1 .. produced + n - 1, each blended with the one above it at
               the fraction the bilinear filter gives its row; the row above the first is kept
               from the step before. */
            for (int a = lx; a < span; a += items) {
                float4 above = produced == max(y0 - reach - 2, 0) ? read_image(source, make_int2(origin + a, produced - 1))
                                                                  : carry[a];
                for (int s = 0; s < n; ++s) {
                    float4 row = read_image(source, make_int2(origin + a, produced + s));
                    float pr = (float)(produced + s) - 0.1f;
                    lines[s * span + a] = mix(above, row, pr - floor(pr));
                    above = row;
                }
                carry[a] = above;
            }
            block_barrier();
            for (int s = 0; s < n; ++s) {
                __local const float4* line = lines + s * span;
                __local float4* out = across + s * (width + 1) + 1;
                if (lx == 0) {
                    int own = max(x0 - 1, 0);
                    out[-1] = vlgr_round_to_half4(
                        convolve2_axis_texel(line, origin, own, size.x, weights, offsets, samples, taps, first, count, reach_f));
                }
                if (run_inside) {
                    __local const float4* from = line + (run0 - origin) + first;
                    float16 sum = vlgr_splat_float16(0.0f);
                    for (int k = 0; k < count; ++k) {
                        sum += make_float16_quarters(from[k], from[k + 1], from[k + 2], from[k + 3]) * taps[k];
                    }
                    sum = vlgr_round_to_half16(sum);
                    out[at] = vlgr_quarter0(sum);
                    out[at + 1] = vlgr_quarter1(sum);
                    out[at + 2] = vlgr_quarter2(sum);
                    out[at + 3] = vlgr_quarter3(sum);
                } else {
                    for (int r = 0; r < VLGR_CONVOLVE2_RUN && run0 + r < size.x; ++r) {
                        out[at + r] = vlgr_round_to_half4(convolve2_axis_texel(
                            line, origin, run0 + r, size.x, weights, offsets, samples, taps, first, count, reach_f));
                    }
                }
            }
            block_barrier();
            for (int s = 0; s < n; ++s) {
                __local const float4* row = across + s * (width + 1) + 1;
                __local float4* kept = ring + ((produced + s) % rows) * width;
                for (int r = 0; r < VLGR_CONVOLVE2_RUN && run0 + r < size.x; ++r) {
                    float pc = (float)(run0 + r) - 0.1f;
                    kept[at + r] = mix(row[at + r - 1], row[at + r], pc - floor(pc));
                }
            }
            produced += n;
            block_barrier();
        }
        for (int yy = y; yy < min(y + step_rows, y1) && run0 < size.x; ++yy) {
            float4 texels[VLGR_CONVOLVE2_RUN];
            float fy = (float)yy;
            if (fy - reach_f >= 0.0f && fy + reach_f <= (float)(size.y - 1)) {
                float16 sum = vlgr_splat_float16(0.0f);
                int k = 0;
                int r = yy + first;
                for (; r < 0 && k < count; ++k, ++r) {
                    sum += ((__local const float16*)ring)[lx] * taps[k];
                }
                int slot = r % rows;
                for (; k < count; ++k) {
                    sum += ((__local const float16*)ring)[slot * items + lx] * taps[k];
                    slot = slot + 1 == rows ? 0 : slot + 1;
                }
                texels[0] = vlgr_quarter0(sum);
                texels[1] = vlgr_quarter1(sum);
                texels[2] = vlgr_quarter2(sum);
                texels[3] = vlgr_quarter3(sum);
            } else {
                for (int lane = 0; lane < VLGR_CONVOLVE2_RUN; ++lane) {
                    float4 result = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
                    for (int i = 0; i < samples; ++i) {
                        result += (convolve2_kept_tap(ring, rows, width, at, lane,
                                       convolve2_coordinate(fy + offsets[i], yy, size.y))
                                      + convolve2_kept_tap(ring, rows, width, at, lane,
                                          convolve2_coordinate(fy - offsets[i], yy, size.y)))
                            * weights[i];
                    }
                    texels[lane] = result;
                }
            }
            for (int lane = 0; lane < VLGR_CONVOLVE2_RUN && run0 + lane < size.x; ++lane) {
                write_image(destination, make_int2(run0 + lane, yy), texels[lane]);
            }
        }
        block_barrier();
    }
}

/* The fast blur for a kernel that walks down a strip of columns fx0 .. fx0 + fw - 1 one row at a
   time, in the arithmetic of kernel_convolve2_tile (the row pass rounded to half as its texture
   stored it): source row `row` blended with the one above it (read when `first_row`, else kept
   in carry) into line, the row pass at columns fx0 - 1 .. fx0 + fw - 1 (the first clamped to the
   image) into across, and those blended across columns into the ring's slot of the row (rows
   slots of fw texels). line and carry are span = fw + 1 + 2 reach + 4 texels from the column
   origin = fx0 - 1 - reach - 2. The passes take runs of VLGR_CONVOLVE2_RUN texels, one per
   quarter of a float16: item lx of items takes the runs from lx * VLGR_CONVOLVE2_RUN on, every
   items-th. Every item of the block calls it; it passes two barriers. */
VLGR_FUNC void convolve2_walk_row(__read_only image2d_t source, __local float4* line, __local float4* carry,
    __local float4* across, __local float4* ring, int rows, int fx0, int fw, int span, int origin, int row,
    bool first_row, int n, __global const float* weights, __global const float* offsets, int samples,
    __global const float* taps, int first, int count, float reach_f, int lx, int items)
{
    float pr = (float)row - 0.1f;
    for (int a = lx; a < span; a += items) {
        float4 above = first_row ? read_image(source, make_int2(origin + a, row - 1)) : carry[a];
        float4 texel = read_image(source, make_int2(origin + a, row));
        line[a] = mix(above, texel, pr - floor(pr));
        carry[a] = texel;
    }
    block_barrier();
    for (int q0 = lx * VLGR_CONVOLVE2_RUN; q0 <= fw; q0 += items * VLGR_CONVOLVE2_RUN) {
        int own0 = fx0 - 1 + q0;
        if (q0 + VLGR_CONVOLVE2_RUN - 1 <= fw && (float)own0 - reach_f >= 0.0f
            && (float)(own0 + VLGR_CONVOLVE2_RUN - 1) + reach_f <= (float)(n - 1)) {
            __local const float4* from = line + (own0 - origin) + first;
            float16 sum = vlgr_splat_float16(0.0f);
            for (int k = 0; k < count; ++k) {
                sum += make_float16_quarters(from[k], from[k + 1], from[k + 2], from[k + 3]) * taps[k];
            }
            sum = vlgr_round_to_half16(sum);
            across[q0] = vlgr_quarter0(sum);
            across[q0 + 1] = vlgr_quarter1(sum);
            across[q0 + 2] = vlgr_quarter2(sum);
            across[q0 + 3] = vlgr_quarter3(sum);
        } else {
            for (int q = q0; q < q0 + VLGR_CONVOLVE2_RUN && q <= fw; ++q) {
                int own = max(fx0 - 1 + q, 0);
                across[q] = vlgr_round_to_half4(
                    convolve2_axis_texel(line, origin, own, n, weights, offsets, samples, taps, first, count, reach_f));
            }
        }
    }
    block_barrier();
    __local float4* kept = ring + (row % rows) * fw;
    for (int q0 = lx * VLGR_CONVOLVE2_RUN; q0 < fw; q0 += items * VLGR_CONVOLVE2_RUN) {
        for (int q = q0; q < q0 + VLGR_CONVOLVE2_RUN && q < fw; ++q) {
            float pc = (float)(fx0 + q) - 0.1f;
            kept[q] = mix(across[q], across[q + 1], pc - floor(pc));
        }
    }
}

/* The column pass of the run of ring columns q0 .. q0 + 3 at row `row` of an image n rows high,
   from the rows that convolve2_walk_row kept (the item that kept the run reads it: no barrier
   between). Lanes past the ring's last column read what follows them in shared memory. */
VLGR_FUNC float16 convolve2_walk_columns(__local const float4* ring, int rows, int fw, int q0, int row, int n,
    __global const float* weights, __global const float* offsets, int samples, __global const float* taps,
    int first, int count, float reach_f)
{
    float fy = (float)row;
    if (fy - reach_f >= 0.0f && fy + reach_f <= (float)(n - 1)) {
        float16 sum = vlgr_splat_float16(0.0f);
        int k = 0;
        int r = row + first;
        for (; r < 0 && k < count; ++k, ++r) {
            __local const float4* at = ring + q0;
            sum += make_float16_quarters(at[0], at[1], at[2], at[3]) * taps[k];
        }
        int slot = r % rows;
        for (; k < count; ++k) {
            __local const float4* at = ring + slot * fw + q0;
            sum += make_float16_quarters(at[0], at[1], at[2], at[3]) * taps[k];
            slot = slot + 1 == rows ? 0 : slot + 1;
        }
        return sum;
    }
    float4 lanes[VLGR_CONVOLVE2_RUN];
    for (int lane = 0; lane < VLGR_CONVOLVE2_RUN; ++lane) {
        float4 blurred = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
        for (int i = 0; i < samples; ++i) {
            blurred += (convolve2_kept_tap(ring, rows, fw, q0, lane, convolve2_coordinate(fy + offsets[i], row, n))
                           + convolve2_kept_tap(ring, rows, fw, q0, lane, convolve2_coordinate(fy - offsets[i], row, n)))
                * weights[i];
        }
        lanes[lane] = blurred;
    }
    return make_float16_quarters(lanes[0], lanes[1], lanes[2], lanes[3]);
}
