/* Redrawing an image scaled, offset and turned about its centre. */
#include "framework/shaders/shared/texel_lanes.h"
#include "gpu/kernels/texel.h"
#include "gpu/kernels/transformation_tile.h"

/* A scale of 0 or below stands for a very strong shrink rather than a division by zero. */
VLGR_FUNC float transformation_scale(float scale) { return scale > 0.0f ? scale : 0.00001f; }

/* The map of destination texels onto the source, worked out once per work item. */
typedef struct {
    float sx;
    float sy;
    float aspect;
    float x;
    float y;
    float c;
    float s;
} TransformationMap;

VLGR_FUNC TransformationMap transformation_map(
    int2 size, float scale_x, float scale_y, float x, float y, float cos_angle, float sin_angle)
{
    TransformationMap m;
    float kx = transformation_scale(scale_x);
    float ky = transformation_scale(scale_y);
    m.sx = 1.0f / kx;
    m.sy = 1.0f / ky;
    m.aspect = ((float)size.x * kx) / ((float)size.y * ky);
    m.x = x;
    m.y = y;
    m.c = cos_angle;
    m.s = sin_angle;
    return m;
}

/* Where destination texel gid falls in the source, in source texel positions (centres at whole
   numbers): p runs corner to corner over the source. */
VLGR_FUNC float2 transformation_position(TransformationMap m, int2 gid, int2 size, int2 source_size)
{
    float u = vlgr_edge_ratio(gid.x, size.x) + m.x - 0.5f;
    float v = (vlgr_edge_ratio(gid.y, size.y) + m.y - 0.5f) / m.aspect;
    float pu = m.sx * (m.c * u + m.s * v) + 0.5f;
    float pv = m.sy * (-m.s * u + m.c * v) * m.aspect + 0.5f;
    return make_float2(pu * (float)(source_size.x - 1), pv * (float)(source_size.y - 1));
}

/* Lane by lane: a lane whose position rounds to no source texel is opaque black, the others the
   bilinear mix of the four texels around the position, clamped to the edge, taken from the tile
   (texels origin to end of the source) where they lie in it. */
VLGR_FUNC void transformation_lanes(__read_only image2d_t source, __write_only image2d_t destination, TexelRun run,
    float16 tx, float16 ty, bool tiled, const __local float4* tile, int2 origin, int2 end)
{
    int2 size = image_size(source);
    int2 span = end - origin + 1;
    float16 fx = floor(tx);
    float16 fy = floor(ty);
    float px[VLGR_TEXEL_LANES];
    float py[VLGR_TEXEL_LANES];
    float ix[VLGR_TEXEL_LANES];
    float iy[VLGR_TEXEL_LANES];
    float ax[VLGR_TEXEL_LANES];
    float ay[VLGR_TEXEL_LANES];
    vlgr_store_float16(tx, px);
    vlgr_store_float16(ty, py);
    vlgr_store_float16(fx, ix);
    vlgr_store_float16(fy, iy);
    vlgr_store_float16(tx - fx, ax);
    vlgr_store_float16(ty - fy, ay);
    float right = (float)size.x - 0.5f;
    float bottom = (float)size.y - 0.5f;
    for (int l = 0; l < run.count; ++l) {
        int2 gid = make_int2(run.x0 + l, run.y);
        if (!(px[l] > -0.5f && px[l] < right && py[l] > -0.5f && py[l] < bottom)) {
            write_image(destination, gid, make_float4(0.0f, 0.0f, 0.0f, 1.0f));
            continue;
        }
        int i0 = clamp((int)ix[l], 0, size.x - 1);
        int i1 = clamp((int)ix[l] + 1, 0, size.x - 1);
        int j0 = clamp((int)iy[l], 0, size.y - 1);
        int j1 = clamp((int)iy[l] + 1, 0, size.y - 1);
        float4 c00, c10, c01, c11;
        if (tiled && i0 >= origin.x && i1 <= end.x && j0 >= origin.y && j1 <= end.y) {
            int r0 = (j0 - origin.y) * span.x - origin.x;
            int r1 = (j1 - origin.y) * span.x - origin.x;
            c00 = tile[r0 + i0];
            c10 = tile[r0 + i1];
            c01 = tile[r1 + i0];
            c11 = tile[r1 + i1];
        } else {
            c00 = read_image(source, make_int2(i0, j0));
            c10 = read_image(source, make_int2(i1, j0));
            c01 = read_image(source, make_int2(i0, j1));
            c11 = read_image(source, make_int2(i1, j1));
        }
        write_image(destination, gid, mix(mix(c00, c10, ax[l]), mix(c01, c11, ax[l]), ay[l]));
    }
}

/* Sixteen texels of a block's run, one tile per block: a zoomed or shrunk source is read
   densely around a block, so each of its texels is fetched once per block rather than four
   times per pixel. The block's positions lie within those of its corners (the map is affine);
   a block whose tile would not fit, and a tap that rounding puts past the tile, read the
   source itself. A pixel is inside when its position rounds to one of the source's texels;
   there a linear read of mirrored repeat is the bilinear mix of the texels around the position,
   clamped to the edge; outside is opaque black. */
__kernel void kernel_transformation(__read_only image2d_t source, __write_only image2d_t destination,
    float scale_x, float scale_y, float x, float y, float cos_angle, float sin_angle)
{
    VLGR_SHARED float4 tile[VLGR_TRANSFORMATION_TILE_TEXELS];
    TexelRun run = get_texel_run(destination);
    int2 size = image_size(source);
    TransformationMap m = transformation_map(run.size, scale_x, scale_y, x, y, cos_angle, sin_angle);

    int2 items = local_size2();
    int2 first = make_int2(group_id2().x * items.x * VLGR_TEXEL_LANES, group_id2().y * items.y);
    int2 last = make_int2(min(first.x + items.x * VLGR_TEXEL_LANES, run.size.x) - 1,
        min(first.y + items.y, run.size.y) - 1);
    float2 t0 = transformation_position(m, first, run.size, size);
    float2 t1 = transformation_position(m, make_int2(last.x, first.y), run.size, size);
    float2 t2 = transformation_position(m, make_int2(first.x, last.y), run.size, size);
    float2 t3 = transformation_position(m, last, run.size, size);
    float low_x = min(min(t0.x, t1.x), min(t2.x, t3.x));
    float low_y = min(min(t0.y, t1.y), min(t2.y, t3.y));
    float high_x = max(max(t0.x, t1.x), max(t2.x, t3.x));
    float high_y = max(max(t0.y, t1.y), max(t2.y, t3.y));
    int2 origin = make_int2((int)clamp(floor(low_x), 0.0f, (float)(size.x - 1)),
        (int)clamp(floor(low_y), 0.0f, (float)(size.y - 1)));
    int2 end = make_int2((int)clamp(floor(high_x) + 1.0f, 0.0f, (float)(size.x - 1)),
        (int)clamp(floor(high_y) + 1.0f, 0.0f, (float)(size.y - 1)));
    int2 span = end - origin + 1;
    /* A block wholly beside the source needs none of it. */
    bool beside = high_x <= -0.5f || high_y <= -0.5f || low_x >= (float)size.x - 0.5f
        || low_y >= (float)size.y - 0.5f;
    bool tiled = !beside && span.x * span.y <= VLGR_TRANSFORMATION_TILE_TEXELS;
    /* Every item reaches the barrier, also those of the rounded-up grid. */
    if (tiled) {
        int2 item = local_id2();
        for (int j = item.y; j < span.y; j += items.y) {
            for (int i = item.x; i < span.x; i += items.x) {
                tile[j * span.x + i] = read_image(source, origin + make_int2(i, j));
            }
        }
    }
    block_barrier();
    if (!texel_run_inside(run)) {
        return;
    }

    float16 gx = (float)run.x0
        + make_float16_quarters(make_float4(0.0f, 1.0f, 2.0f, 3.0f), make_float4(4.0f, 5.0f, 6.0f, 7.0f),
            make_float4(8.0f, 9.0f, 10.0f, 11.0f), make_float4(12.0f, 13.0f, 14.0f, 15.0f));
    float16 u = (run.size.x > 1 ? gx / (float)(run.size.x - 1) : vlgr_splat_float16(0.0f)) + m.x - 0.5f;
    float v = (vlgr_edge_ratio(run.y, run.size.y) + m.y - 0.5f) / m.aspect;
    float16 tx = (m.sx * (m.c * u + m.s * v) + 0.5f) * (float)(size.x - 1);
    float16 ty = (m.sy * (-m.s * u + m.c * v) * m.aspect + 0.5f) * (float)(size.y - 1);
    float16 fx = floor(tx);
    float16 fy = floor(ty);
    /* Unturned, a whole run reads one pair of source rows at columns that move the same way
       lane by lane, so its first and last lanes bound all of them: a run wholly outside the
       source is black, and one whose taps all lie inside the source and the tile takes them
       without per-lane tests or clamps. */
    if (sin_angle == 0.0f && run.count == VLGR_TEXEL_LANES) {
        float row = VLGR_LANE(ty, 0, q0, x);
        float low_tx = min(VLGR_LANE(tx, 0, q0, x), VLGR_LANE(tx, f, q3, w));
        float high_tx = max(VLGR_LANE(tx, 0, q0, x), VLGR_LANE(tx, f, q3, w));
        if (!(row > -0.5f && row < (float)size.y - 0.5f) || high_tx <= -0.5f || low_tx >= (float)size.x - 0.5f) {
            TexelLanes black;
            black.r = vlgr_splat_float16(0.0f);
            black.g = black.r;
            black.b = black.r;
            black.a = vlgr_splat_float16(1.0f);
            write_texel_lanes(destination, run, black);
            return;
        }
        float top = VLGR_LANE(fy, 0, q0, x);
        if (tiled && floor(low_tx) >= (float)origin.x && floor(high_tx) + 1.0f <= (float)end.x
            && top >= (float)origin.y && top + 1.0f <= (float)end.y) {
            int r0 = ((int)top - origin.y) * span.x - origin.x;
            int r1 = r0 + span.x;
#define TRANSFORMATION_TAPS(i, hex, quarter, component)                                            \
    int k_##hex = (int)VLGR_LANE(fx, hex, quarter, component);                                     \
    float4 c00_##hex = tile[r0 + k_##hex];                                                         \
    float4 c10_##hex = tile[r0 + k_##hex + 1];                                                     \
    float4 c01_##hex = tile[r1 + k_##hex];                                                         \
    float4 c11_##hex = tile[r1 + k_##hex + 1];
            VLGR_EACH_LANE(TRANSFORMATION_TAPS)
#undef TRANSFORMATION_TAPS
#define TRANSFORMATION_CHANNEL(tap, c)                                                             \
    make_float16_quarters(make_float4(tap##_0.c, tap##_1.c, tap##_2.c, tap##_3.c),                 \
        make_float4(tap##_4.c, tap##_5.c, tap##_6.c, tap##_7.c), make_float4(tap##_8.c, tap##_9.c, tap##_a.c, tap##_b.c), \
        make_float4(tap##_c.c, tap##_d.c, tap##_e.c, tap##_f.c))
#define TRANSFORMATION_MIX(c)                                                                      \
    mix(mix(TRANSFORMATION_CHANNEL(c00, c), TRANSFORMATION_CHANNEL(c10, c), ax),                   \
        mix(TRANSFORMATION_CHANNEL(c01, c), TRANSFORMATION_CHANNEL(c11, c), ax), ay)
            float16 ax = tx - fx;
            float ay = row - top;
            TexelLanes mixed;
            mixed.r = TRANSFORMATION_MIX(x);
            mixed.g = TRANSFORMATION_MIX(y);
            mixed.b = TRANSFORMATION_MIX(z);
            mixed.a = TRANSFORMATION_MIX(w);
#undef TRANSFORMATION_MIX
#undef TRANSFORMATION_CHANNEL
            write_texel_lanes(destination, run, mixed);
            return;
        }
    }
    transformation_lanes(source, destination, run, tx, ty, tiled, tile, origin, end);
}

/* Columns first to first + span - 1 of source row j. */
VLGR_FUNC void transformation_row(__read_only image2d_t source, int first, int span, int j, float4* row)
{
    for (int i = 0; i < span; ++i) {
        row[i] = read_image(source, make_int2(first + i, j));
    }
}

#define TRANSFORMATION_TAP(i, hex, quarter, component) tap[i] = (int)VLGR_LANE(fx, hex, quarter, component) - first;

/* Unturned, a run's taps lie in one row of the source at columns that are the same on every
   row, so a work item makes VLGR_TRANSFORMATION_RUN_ROWS runs down a column and reads each
   source row under them once, the columns its taps span, kept while the runs below still weigh
   it: about as many reads as the tile's without its barrier. A run whose taps reach past the
   source's edges or span more than VLGR_TRANSFORMATION_RUN_SPAN columns is taken lane by lane.
   The positions and mixes are kernel_transformation's. */
__kernel void kernel_transformation_rows(__read_only image2d_t source, __write_only image2d_t destination,
    float scale_x, float scale_y, float x, float y, float cos_angle, float sin_angle)
{
    int2 size = image_size(source);
    TexelRun run;
    run.size = image_size(destination);
    run.x0 = (int)get_global_id(0) * VLGR_TEXEL_LANES;
    int y0 = (int)get_global_id(1) * VLGR_TRANSFORMATION_RUN_ROWS;
    if (run.x0 >= run.size.x || y0 >= run.size.y) {
        return;
    }
    run.count = min(VLGR_TEXEL_LANES, run.size.x - run.x0);
    int y1 = min(y0 + VLGR_TRANSFORMATION_RUN_ROWS, run.size.y);
    TransformationMap m = transformation_map(run.size, scale_x, scale_y, x, y, cos_angle, sin_angle);

    float16 gx = (float)run.x0
        + make_float16_quarters(make_float4(0.0f, 1.0f, 2.0f, 3.0f), make_float4(4.0f, 5.0f, 6.0f, 7.0f),
            make_float4(8.0f, 9.0f, 10.0f, 11.0f), make_float4(12.0f, 13.0f, 14.0f, 15.0f));
    float16 u = (run.size.x > 1 ? gx / (float)(run.size.x - 1) : vlgr_splat_float16(0.0f)) + m.x - 0.5f;
    float v0 = (vlgr_edge_ratio(y0, run.size.y) + m.y - 0.5f) / m.aspect;
    float16 tx = (m.sx * (m.c * u + m.s * v0) + 0.5f) * (float)(size.x - 1);
    float16 fx = floor(tx);
    /* The positions grow lane by lane (the map is increasing in x), and so do their taps. */
    float low_tx = VLGR_LANE(tx, 0, q0, x);
    float high_tx = VLGR_LANE(tx, f, q3, w);
    int first = (int)VLGR_LANE(fx, 0, q0, x);
    int span = (int)VLGR_LANE(fx, f, q3, w) + 2 - first;
    bool whole = run.count == VLGR_TEXEL_LANES;
    bool runs = whole && first >= 0 && first + span <= size.x && span >= 2 && span <= VLGR_TRANSFORMATION_RUN_SPAN;
    bool beside = whole && (high_tx <= -0.5f || low_tx >= (float)size.x - 0.5f);
    float u0 = VLGR_LANE(u, 0, q0, x);
    int tap[VLGR_TEXEL_LANES];
    VLGR_EACH_LANE(TRANSFORMATION_TAP)
    float ax[VLGR_TEXEL_LANES];
    vlgr_store_float16(tx - fx, ax);

    /* Source row j is held in rows[j & 1]: the two rows a run weighs are neighbours or one. */
    float4 rows[2][VLGR_TRANSFORMATION_RUN_SPAN];
    int held[2] = {-1, -1};
    for (run.y = y0; run.y < y1; ++run.y) {
        float v = (vlgr_edge_ratio(run.y, run.size.y) + m.y - 0.5f) / m.aspect;
        float row = (m.sy * (-m.s * u0 + m.c * v) * m.aspect + 0.5f) * (float)(size.y - 1);
        if (beside || !(row > -0.5f && row < (float)size.y - 0.5f)) {
            for (int l = 0; l < run.count; ++l) {
                write_image(destination, make_int2(run.x0 + l, run.y), make_float4(0.0f, 0.0f, 0.0f, 1.0f));
            }
            continue;
        }
        if (!runs) {
            transformation_lanes(source, destination, run, tx, vlgr_splat_float16(row), false, 0, make_int2(0, 0),
                make_int2(-1, -1));
            continue;
        }
        float fy = floor(row);
        int j0 = clamp((int)fy, 0, size.y - 1);
        int j1 = clamp((int)fy + 1, 0, size.y - 1);
        if (held[j0 & 1] != j0) {
            transformation_row(source, first, span, j0, rows[j0 & 1]);
            held[j0 & 1] = j0;
        }
        if (held[j1 & 1] != j1) {
            transformation_row(source, first, span, j1, rows[j1 & 1]);
            held[j1 & 1] = j1;
        }
        const float4* above = rows[j0 & 1];
        const float4* below = rows[j1 & 1];
        float ay = row - fy;
        for (int l = 0; l < VLGR_TEXEL_LANES; ++l) {
            int i = tap[l];
            write_image(destination, make_int2(run.x0 + l, run.y),
                mix(mix(above[i], above[i + 1], ax[l]), mix(below[i], below[i + 1], ax[l]), ay));
        }
    }
}

#undef TRANSFORMATION_TAP
