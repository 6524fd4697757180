/* The edge map's derivative: luma differences across a 3 x 3 neighbourhood at a sampling
   distance, damped for bright pixels. A work item takes a run of sixteen texels of a row, one
   per lane (texel_lanes.h). */
#include "framework/shaders/shared/texel_lanes.h"
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/edges_stream.h"
#include "gpu/kernels/half_round.h"
#include "gpu/kernels/lanes_math.h"
#include "gpu/kernels/texel.h"

/* One axis of the sampler's linear read (normalised coordinates, mirrored repeat): the two
   texels around the mirrored coordinate, clamped into the image, and the second one's weight. */
typedef struct {
    int i0;
    int i1;
    float a;
} EdgesTaps;

VLGR_FUNC EdgesTaps edges_taps(float s, int size)
{
    float mirrored = fabs(s - 2.0f * rint(0.5f * s));
    float u = mirrored * (float)size - 0.5f;
    float base = floor(u);
    EdgesTaps taps;
    taps.a = u - base;
    taps.i0 = clamp((int)base, 0, size - 1);
    taps.i1 = clamp((int)base + 1, 0, size - 1);
    return taps;
}

/* A block's tile: the lumas of the source texels under its reads, and for each tile row the
   three column reads (-d, 0, +d) of every texel column of the block mixed along the row, so that
   a run takes its eight reads as rows of lanes. Block limits of the shared arrays: */
#define VLGR_EDGES_TILE 2048
#define VLGR_EDGES_COLUMNS 128
#define VLGR_EDGES_ROWS 64

VLGR_FUNC float edges_level(float v) { return clamp(clamp(v, 0.0f, 1.0f) * 3.0f, 0.0f, 1.0f); }

VLGR_FUNC float16 edges_level(float16 v) { return clamp(clamp(v, 0.0f, 1.0f) * 3.0f, 0.0f, 1.0f); }

/* Sixteen neighbouring values of the block's tile as lanes. */
VLGR_FUNC float16 edges_tile_lanes(__local const float* p)
{
    return make_float16_quarters(make_float4(p[0], p[1], p[2], p[3]), make_float4(p[4], p[5], p[6], p[7]),
        make_float4(p[8], p[9], p[10], p[11]), make_float4(p[12], p[13], p[14], p[15]));
}

VLGR_FUNC float edges_source_luma(__read_only image2d_t source, int i, int j)
{
    return lum(to_float3(read_image(source, make_int2(i, j))));
}

/* The row mix of one column read: its two texels' lumas weighed by the column taps. */
VLGR_FUNC float edges_row_mix(float left, float right, EdgesTaps x) { return mix(left, right, x.a); }

/* The luma of the sampler's linear read: the row mixes of its two rows weighed by the row taps. */
VLGR_FUNC float16 edges_lanes_luma(float16 top, float16 bottom, EdgesTaps y) { return mix(top, bottom, y.a); }

/* The row mix of lane i's column read at -d, 0 or +d (c = -1, 0, 1) in the source row j, read
   from the image. */
VLGR_FUNC float edges_direct_mix(__read_only image2d_t source, TexelRun run, float dx, int c, int j, int i)
{
    int2 source_size = image_size(source);
    EdgesTaps x = edges_taps(vlgr_edge_ratio(run.x0 + min(i, run.count - 1), run.size.x) + (float)c * dx, source_size.x);
    return edges_row_mix(edges_source_luma(source, x.i0, j), edges_source_luma(source, x.i1, j), x);
}

VLGR_FUNC float edges_own_luma(__read_only image2d_t source, TexelRun run, int i)
{
    return lum(to_float3(sampled_color(source, run.size, make_int2(run.x0 + min(i, run.count - 1), run.y))));
}

/* The sixteen lanes f(..., 0) ... f(..., 15). */
#define EDGES_LANES_OF(f, ...)                                                                     \
    make_float16_quarters(make_float4(f(__VA_ARGS__, 0), f(__VA_ARGS__, 1), f(__VA_ARGS__, 2), f(__VA_ARGS__, 3)), \
        make_float4(f(__VA_ARGS__, 4), f(__VA_ARGS__, 5), f(__VA_ARGS__, 6), f(__VA_ARGS__, 7)),   \
        make_float4(f(__VA_ARGS__, 8), f(__VA_ARGS__, 9), f(__VA_ARGS__, 10), f(__VA_ARGS__, 11)), \
        make_float4(f(__VA_ARGS__, 12), f(__VA_ARGS__, 13), f(__VA_ARGS__, 14), f(__VA_ARGS__, 15)))

/* The map of a run from the row mixes of its column reads (m, 0, p: at -d, 0 and +d) in the two
   source rows of each of its row reads (ym, y0, yp) and its own luma. */
VLGR_FUNC TexelLanes edges_derivative_lanes(float16 m_m0, float16 m_m1, float16 z_m0, float16 z_m1,
    float16 p_m0, float16 p_m1, float16 m_00, float16 m_01, float16 p_00, float16 p_01, float16 m_p0,
    float16 m_p1, float16 z_p0, float16 z_p1, float16 p_p0, float16 p_p1, float16 own, EdgesTaps ym,
    EdgesTaps y0, EdgesTaps yp, float edgeStrength)
{
    /* In the order written: regrouped by unsafe math, the sums would round by how each caller
       loaded their terms. */
#ifndef __CUDACC__
#pragma clang fp reassociate(off)
#endif
    float16 l_mm = edges_lanes_luma(m_m0, m_m1, ym);
    float16 l_0m = edges_lanes_luma(z_m0, z_m1, ym);
    float16 l_pm = edges_lanes_luma(p_m0, p_m1, ym);
    float16 l_m0 = edges_lanes_luma(m_00, m_01, y0);
    float16 l_p0 = edges_lanes_luma(p_00, p_01, y0);
    float16 l_mp = edges_lanes_luma(m_p0, m_p1, yp);
    float16 l_0p = edges_lanes_luma(z_p0, z_p1, yp);
    float16 l_pp = edges_lanes_luma(p_p0, p_p1, yp);
    float16 vd = (l_mp + l_0p + l_pp) - (l_mm + l_0m + l_pm);
    float16 hd = (l_pm + l_p0 + l_pp) - (l_mm + l_m0 + l_mp);

    float16 m = clamp(lanes_exp(1.0f - own * own), 0.0f, 1.0f);
    float16 x = hd * hd * edgeStrength * m;
    float16 y = vd * vd * edgeStrength * m;
    float16 z = x * y;
    TexelLanes out;
    out.r = edges_level(x);
    out.g = edges_level(y);
    out.a = edges_level(z);
    out.b = vlgr_where_less(vlgr_splat_float16(0.02f), z, vlgr_splat_float16(1.0f), out.a);
    return out;
}

__kernel void kernel_derivative_edges(__read_only image2d_t source, __write_only image2d_t destination,
    float radius, float edgeStrength)
{
    VLGR_SHARED float lumas[VLGR_EDGES_TILE];
    VLGR_SHARED float columns[3 * VLGR_EDGES_TILE];
    VLGR_SHARED EdgesTaps column_taps[3 * VLGR_EDGES_COLUMNS];
    VLGR_SHARED EdgesTaps row_taps[3 * VLGR_EDGES_ROWS];
    VLGR_SHARED int outside;
    TexelRun run = get_texel_run(destination);
    int2 source_size = image_size(source);
    float dx = radius / (float)source_size.x;
    float dy = radius / (float)source_size.y;
    int2 block = local_size2();
    int2 item = local_id2();
    int2 group = group_id2();
    int items = block.x * block.y;
    int flat = item.y * block.x + item.x;
    /* The block's texels, its tile from the first taps of its first texel to the last taps of its
       last one, out to the edge where a read there is mirrored back. */
    int bw = block.x * VLGR_TEXEL_LANES;
    int2 first = make_int2(group.x * bw, group.y * block.y);
    int2 last = make_int2(max(min(first.x + bw, run.size.x) - 1, first.x),
        max(min(first.y + block.y, run.size.y) - 1, first.y));
    float2 low = make_float2(vlgr_edge_ratio(first.x, run.size.x) - dx, vlgr_edge_ratio(first.y, run.size.y) - dy);
    float2 high = make_float2(vlgr_edge_ratio(last.x, run.size.x) + dx, vlgr_edge_ratio(last.y, run.size.y) + dy);
    EdgesTaps left = edges_taps(low.x, source_size.x);
    EdgesTaps right = edges_taps(high.x, source_size.x);
    EdgesTaps top = edges_taps(low.y, source_size.y);
    EdgesTaps bottom = edges_taps(high.y, source_size.y);
    int ox = low.x < 0.0f ? 0 : min(left.i0, right.i0);
    int oy = low.y < 0.0f ? 0 : min(top.i0, bottom.i0);
    int tw = (high.x > 1.0f ? source_size.x - 1 : max(left.i1, right.i1)) + 1 - ox;
    int th = (high.y > 1.0f ? source_size.y - 1 : max(top.i1, bottom.i1)) + 1 - oy;
    /* Every item reaches the barriers; a block whose tile does not fit reads from the image. */
    bool tiled = tw > 0 && th > 0 && tw * th <= VLGR_EDGES_TILE && th * bw <= VLGR_EDGES_TILE
        && bw <= VLGR_EDGES_COLUMNS && block.y <= VLGR_EDGES_ROWS;
    if (tiled) {
        if (flat == 0) {
            outside = 0;
        }
        for (int k = flat; k < bw; k += items) {
            float u = vlgr_edge_ratio(first.x + k, run.size.x);
            column_taps[k * 3] = edges_taps(u - dx, source_size.x);
            column_taps[k * 3 + 1] = edges_taps(u, source_size.x);
            column_taps[k * 3 + 2] = edges_taps(u + dx, source_size.x);
        }
        for (int k = flat; k < block.y; k += items) {
            float v = vlgr_edge_ratio(first.y + k, run.size.y);
            row_taps[k * 3] = edges_taps(v - dy, source_size.y);
            row_taps[k * 3 + 1] = edges_taps(v, source_size.y);
            row_taps[k * 3 + 2] = edges_taps(v + dy, source_size.y);
        }
        /* Rows and columns strided by the block's shape, so no element divides. */
        for (int ty = item.y; ty < th; ty += block.y) {
            for (int tx = item.x; tx < tw; tx += block.x) {
                lumas[ty * tw + tx] = edges_source_luma(source, ox + tx, oy + ty);
            }
        }
    }
    block_barrier();
    if (tiled) {
        /* Columns past the image's edge are never read. */
        int width = last.x + 1 - first.x;
        for (int k = item.x; k < bw; k += block.x) {
            for (int c = 0; c < 3; ++c) {
                EdgesTaps x = column_taps[k * 3 + c];
                bool inside = x.i0 >= ox && x.i1 >= ox && x.i0 < ox + tw && x.i1 < ox + tw;
                if (k < width && !inside) {
                    outside = 1;
                }
                __local float* column = columns + c * th * bw + k;
                for (int ty = item.y; ty < th; ty += block.y) {
                    if (k >= width) {
                        column[ty * bw] = 0.0f;
                    } else if (inside) {
                        column[ty * bw] = edges_row_mix(lumas[ty * tw + x.i0 - ox], lumas[ty * tw + x.i1 - ox], x);
                    }
                }
            }
        }
        for (int t = flat; t < 3 * block.y; t += items) {
            EdgesTaps y = row_taps[t];
            if (y.i0 < oy || y.i1 < oy || y.i0 >= oy + th || y.i1 >= oy + th) {
                outside = 1;
            }
        }
    }
    block_barrier();
    if (!texel_run_inside(run)) {
        return;
    }
    tiled = tiled && outside == 0;

    /* The row mixes of the three column reads (m, 0, p) in the two rows of each row read. */
    EdgesTaps ym;
    EdgesTaps y0;
    EdgesTaps yp;
    float16 m_m0;
    float16 m_m1;
    float16 z_m0;
    float16 z_m1;
    float16 p_m0;
    float16 p_m1;
    float16 m_00;
    float16 m_01;
    float16 p_00;
    float16 p_01;
    float16 m_p0;
    float16 m_p1;
    float16 z_p0;
    float16 z_p1;
    float16 p_p0;
    float16 p_p1;
    float16 own;
    if (tiled) {
        ym = row_taps[item.y * 3];
        y0 = row_taps[item.y * 3 + 1];
        yp = row_taps[item.y * 3 + 2];
        int k = run.x0 - first.x;
        __local const float* cm = columns + k - oy * bw;
        __local const float* cz = cm + th * bw;
        __local const float* cp = cz + th * bw;
        m_m0 = edges_tile_lanes(cm + ym.i0 * bw);
        m_m1 = edges_tile_lanes(cm + ym.i1 * bw);
        z_m0 = edges_tile_lanes(cz + ym.i0 * bw);
        z_m1 = edges_tile_lanes(cz + ym.i1 * bw);
        p_m0 = edges_tile_lanes(cp + ym.i0 * bw);
        p_m1 = edges_tile_lanes(cp + ym.i1 * bw);
        m_00 = edges_tile_lanes(cm + y0.i0 * bw);
        m_01 = edges_tile_lanes(cm + y0.i1 * bw);
        p_00 = edges_tile_lanes(cp + y0.i0 * bw);
        p_01 = edges_tile_lanes(cp + y0.i1 * bw);
        m_p0 = edges_tile_lanes(cm + yp.i0 * bw);
        m_p1 = edges_tile_lanes(cm + yp.i1 * bw);
        z_p0 = edges_tile_lanes(cz + yp.i0 * bw);
        z_p1 = edges_tile_lanes(cz + yp.i1 * bw);
        p_p0 = edges_tile_lanes(cp + yp.i0 * bw);
        p_p1 = edges_tile_lanes(cp + yp.i1 * bw);
    } else {
        float v = vlgr_edge_ratio(run.y, run.size.y);
        ym = edges_taps(v - dy, source_size.y);
        y0 = edges_taps(v, source_size.y);
        yp = edges_taps(v + dy, source_size.y);
        /* Lane by lane, without arrays in memory: a block this large would keep them for each of
           its items. */
#define EDGES_DIRECT(c, row) EDGES_LANES_OF(edges_direct_mix, source, run, dx, c, row)
        m_m0 = EDGES_DIRECT(-1, ym.i0);
        z_m0 = EDGES_DIRECT(0, ym.i0);
        p_m0 = EDGES_DIRECT(1, ym.i0);
        m_m1 = EDGES_DIRECT(-1, ym.i1);
        z_m1 = EDGES_DIRECT(0, ym.i1);
        p_m1 = EDGES_DIRECT(1, ym.i1);
        m_00 = EDGES_DIRECT(-1, y0.i0);
        p_00 = EDGES_DIRECT(1, y0.i0);
        m_01 = EDGES_DIRECT(-1, y0.i1);
        p_01 = EDGES_DIRECT(1, y0.i1);
        m_p0 = EDGES_DIRECT(-1, yp.i0);
        z_p0 = EDGES_DIRECT(0, yp.i0);
        p_p0 = EDGES_DIRECT(1, yp.i0);
        m_p1 = EDGES_DIRECT(-1, yp.i1);
        z_p1 = EDGES_DIRECT(0, yp.i1);
        p_p1 = EDGES_DIRECT(1, yp.i1);
#undef EDGES_DIRECT
    }
    /* The texel's own luma, from the tile when it holds the whole run. */
    int cx = run.x0 - ox;
    int cy = run.y - oy;
    if (tiled && source_size.x == run.size.x && source_size.y == run.size.y && cx >= 0
        && cx + VLGR_TEXEL_LANES <= tw && cy >= 0 && cy < th) {
        own = edges_tile_lanes(lumas + cy * tw + cx);
    } else {
        own = EDGES_LANES_OF(edges_own_luma, source, run);
    }
    write_texel_lanes(destination, run,
        edges_derivative_lanes(m_m0, m_m1, z_m0, z_m1, p_m0, p_m1, m_00, m_01, p_00, p_01, m_p0, m_p1, z_p0, z_p1,
            p_p0, p_p1, own, ym, y0, yp, edgeStrength));
}

/* The fast blur of the source and the derivative of its luma in one launch, each texel as
   kernel_convolve2_tile and then kernel_derivative_edges would make it through a float texture
   between them (the blur's arguments are FastBlur's, the library includes convolve2_kernels.cl
   before this file). A block of items runs of sixteen texels walks down a strip over chunk_rows
   rows (the last chunk shorter), one row at a time: it blurs the rows and columns that the
   derivative's reads of the strip reach (reach_d = ceil(|radius|) + 2 texels around it, clamped
   to the image), keeps each blurred row's row mixes of the strip's column reads and its own lumas
   in a ring of 2 reach_d + 2 rows, and works out the strip's row as soon as the rows its reads
   take are in. Source and destination have one size. The host keeps the shared arrays within
   VLGR_EDGES_STREAM_TEXELS. Every item passes every barrier: the loops' bounds are the block's. */
__kernel void kernel_preblurred_edges(__read_only image2d_t source, __write_only image2d_t destination,
    __global const float* weights, __global const float* offsets, int samples, __global const float* taps,
    int first, int count, float reach_f, float radius, float edgeStrength, int chunk_rows)
{
    VLGR_SHARED float4 tile[VLGR_EDGES_STREAM_TEXELS];
    VLGR_SHARED EdgesTaps column_taps[3 * VLGR_EDGES_STREAM_COLUMNS];
    int items = local_size2().x;
    int lx = local_id2().x;
    int2 group = group_id2();
    int2 size = image_size(destination);
    int width = items * VLGR_TEXEL_LANES;
    int x0 = group.x * width;
    int y0 = group.y * chunk_rows;
    int y1 = min(y0 + chunk_rows, size.y);
    float dx = radius / (float)size.x;
    float dy = radius / (float)size.y;
    int reach_d = (int)ceil(fabs(radius)) + 2;
    /* The blurred columns fx0 .. fx0 + fw - 1 that the strip's reads take. */
    int fx0 = max(x0 - reach_d, 0);
    int fw = min(x0 + width - 1 + reach_d, size.x - 1) + 1 - fx0;
    int reach = (int)ceil(reach_f);
    int span = fw + 1 + 2 * reach + 4;
    int origin = fx0 - 1 - reach - 2;
    int rows_t = 1 + 2 * reach + 4;
    int rows_d = 2 * reach_d + 2;
    __local float4* line = tile;
    __local float4* carry = line + span;
    __local float4* across = carry + span;
    __local float4* ring_t = across + fw + 1;
    __local float* lumas = (__local float*)(ring_t + rows_t * fw);
    __local float* ring_d = lumas + 4 * ((fw + 3) / 4);
    /* Columns past the image are never written; their mixes are 0. */
    int strip = min(x0 + width, size.x) - x0;
    for (int k = lx; k < width; k += items) {
        float u = vlgr_edge_ratio(x0 + k, size.x);
        column_taps[k * 3] = edges_taps(u - dx, size.x);
        column_taps[k * 3 + 1] = edges_taps(u, size.x);
        column_taps[k * 3 + 2] = edges_taps(u + dx, size.x);
    }
    int first_f = max(y0 - reach_d, 0);
    int first_t = max(first_f - reach - 2, 0);
    int produced_t = first_t;
    int produced_f = first_f;
    for (int y = y0; y < y1; ++y) {
        int need_f = min(y + reach_d + 1, size.y);
        while (produced_f < need_f) {
            int need_t = min(produced_f + reach + 2, size.y);
            while (produced_t < need_t) {
                convolve2_walk_row(source, line, carry, across, ring_t, rows_t, fx0, fw, span, origin, produced_t,
                    produced_t == first_t, size.x, weights, offsets, samples, taps, first, count, reach_f, lx, items);
                ++produced_t;
            }
            /* The column pass of row produced_f from the ring (each item its own runs of it),
               and the luma of each blurred texel. */
            for (int q0 = lx * VLGR_CONVOLVE2_RUN; q0 < fw; q0 += items * VLGR_CONVOLVE2_RUN) {
                float16 blurred = convolve2_walk_columns(
                    ring_t, rows_t, fw, q0, produced_f, size.y, weights, offsets, samples, taps, first, count, reach_f);
                /* The row of lumas holds whole runs. */
                lumas[q0] = lum(to_float3(vlgr_quarter0(blurred)));
                lumas[q0 + 1] = lum(to_float3(vlgr_quarter1(blurred)));
                lumas[q0 + 2] = lum(to_float3(vlgr_quarter2(blurred)));
                lumas[q0 + 3] = lum(to_float3(vlgr_quarter3(blurred)));
            }
            block_barrier();
            /* The row's mixes of the strip's column reads, and its own lumas. */
            __local float* mixes = ring_d + (produced_f % rows_d) * 4 * width;
            for (int k = lx; k < width; k += items) {
                for (int c = 0; c < 3; ++c) {
                    EdgesTaps x = column_taps[k * 3 + c];
                    mixes[c * width + k] =
                        k < strip ? edges_row_mix(lumas[x.i0 - fx0], lumas[x.i1 - fx0], x) : 0.0f;
                }
                mixes[3 * width + k] = k < strip ? lumas[x0 + k - fx0] : 0.0f;
            }
            block_barrier();
            ++produced_f;
        }
        TexelRun run;
        run.size = size;
        run.x0 = x0 + lx * VLGR_TEXEL_LANES;
        run.y = y;
        run.count = min(VLGR_TEXEL_LANES, size.x - run.x0);
        if (run.x0 < size.x) {
            float v = vlgr_edge_ratio(y, size.y);
            EdgesTaps ym = edges_taps(v - dy, size.y);
            EdgesTaps y0t = edges_taps(v, size.y);
            EdgesTaps yp = edges_taps(v + dy, size.y);
            int at = lx * VLGR_TEXEL_LANES;
#define EDGES_RING(row, c) edges_tile_lanes(ring_d + ((row) % rows_d) * 4 * width + (c) * width + at)
            write_texel_lanes(destination, run,
                edges_derivative_lanes(EDGES_RING(ym.i0, 0), EDGES_RING(ym.i1, 0), EDGES_RING(ym.i0, 1),
                    EDGES_RING(ym.i1, 1), EDGES_RING(ym.i0, 2), EDGES_RING(ym.i1, 2), EDGES_RING(y0t.i0, 0),
                    EDGES_RING(y0t.i1, 0), EDGES_RING(y0t.i0, 2), EDGES_RING(y0t.i1, 2), EDGES_RING(yp.i0, 0),
                    EDGES_RING(yp.i1, 0), EDGES_RING(yp.i0, 1), EDGES_RING(yp.i1, 1), EDGES_RING(yp.i0, 2),
                    EDGES_RING(yp.i1, 2), EDGES_RING(y, 3), ym, y0t, yp, edgeStrength));
#undef EDGES_RING
        }
    }
}
