/* Chromatic-aberration reduction: a fringe mask found along bright edges of a reduced copy, and
   the full-resolution frame taking the copy's averaged chroma where the mask is strong. */
#include "framework/shaders/shared/ca_reduction_walk.h"
#include "framework/shaders/shared/color_library.h"
#include "framework/shaders/shared/kernel_utils.h"
#include "framework/shaders/shared/texel_lanes.h"
#include "gpu/kernels/half_round.h"
#include "gpu/kernels/line_tile.h"
#include "gpu/kernels/run_peaks.h"
#include "gpu/kernels/sampled_lanes.h"
#include "gpu/kernels/texel.h"

/* vlgr_smoothstep of each lane, for distinct edges. */
VLGR_FUNC float16 ca_reduction_smoothstep(float e0, float e1, float16 x)
{
    float16 t = clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

/* IMPrgb2hsv of each lane: hue, saturation and value by the K-vector formulas. */
VLGR_FUNC Float3Lanes ca_reduction_hsv(Float3Lanes c)
{
    float16 s1 = step(c.z, c.y);
    float16 px = mix(c.z, c.y, s1);
    float16 py = mix(c.y, c.z, s1);
    float16 pz = mix(vlgr_splat_float16(-1.0f), vlgr_splat_float16(0.0f), s1);
    float16 pw = mix(vlgr_splat_float16(2.0f / 3.0f), vlgr_splat_float16(-1.0f / 3.0f), s1);
    float16 s2 = step(px, c.x);
    float16 qx = mix(px, c.x, s2);
    float16 qy = mix(py, py, s2);
    float16 qz = mix(pw, pz, s2);
    float16 qw = mix(c.x, px, s2);
    float16 d = qx - min(qw, qy);
    float e = 1.0e-10f;
    return make_float3_lanes(fabs(qz + (qw - qy) / (6.0f * d + e)), d / (qx + e), qx);
}

/* The fringe mask of sixteen texels, one per lane, from their colour, edge map and highlights,
   weighted by how bright the highlights are and by how far the colour is from neutral. */
VLGR_FUNC TexelLanes ca_reduction_fringe_mask(
    TexelLanes src, TexelLanes path, TexelLanes hi, float ca_reduction, float ca_details)
{
#ifndef __CUDACC__
#pragma clang fp reassociate(off)
#endif
    float16 zero = vlgr_splat_float16(0.0f);
    float16 luminance = lanes_dot(make_float3_lanes(hi.r, hi.g, hi.b), kIMP_Y_YCbCr_factor);
    float16 luminance_path = path.r + path.g + path.b;
    float16 threshold = ca_reduction_smoothstep(0.5f, 1.0f, luminance);
    float16 threshold_invert =
        mix(zero, 1.0f - (threshold - ca_reduction_smoothstep(0.0f, 0.2f, 1.0f - luminance)), threshold);
    float16 p = mix(zero, ca_reduction_smoothstep(0.2f, 1.0f, luminance_path), threshold_invert);

    /* Away from bright edges p is 0: the colour stays where it is and the mask is 0, so lanes
       without a bright edge do not work out the hue-neutral colour. (Counted in the lanes: an
       array in memory would be kept for each item of the block.) */
    float16 edges = vlgr_where_less(zero, p, vlgr_splat_float16(1.0f), zero);
    float4 quarters = vlgr_quarter0(edges) + vlgr_quarter1(edges) + vlgr_quarter2(edges) + vlgr_quarter3(edges);
    bool edge = quarters.x + quarters.y + quarters.z + quarters.w > 0.0f;
    TexelLanes mask = src;
    mask.r = zero;
    mask.g = zero;
    mask.b = zero;
    if (edge) {
        Float3Lanes rgb = make_float3_lanes(src.r, src.g, src.b);
        Float3Lanes hsv = ca_reduction_hsv(rgb);
        float16 hue = hsv.x;
        float16 lx = clamp(hue * 4.0f, 0.0f, 1.0f);
        /* The colour of hue 0 at the texel's saturation and value (IMPhsv2rgb). */
        float3 hue_zero_p = make_float3(fabs(vlgr_fract(0.0f + 1.0f) * 6.0f - 3.0f),
            fabs(vlgr_fract(0.0f + 2.0f / 3.0f) * 6.0f - 3.0f), fabs(vlgr_fract(0.0f + 1.0f / 3.0f) * 6.0f - 3.0f));
        float3 k = clamp(hue_zero_p - make_float3(1.0f, 1.0f, 1.0f), 0.0f, 1.0f);
        Float3Lanes hue_zero = make_float3_lanes((1.0f + (k.x - 1.0f) * hsv.y) * hsv.z,
            (1.0f + (k.y - 1.0f) * hsv.y) * hsv.z, (1.0f + (k.z - 1.0f) * hsv.y) * hsv.z);
        float16 grey = lanes_dot(rgb, kIMP_Y_YCbCr_factor);
        Float3Lanes neutral = lanes_mix(hue_zero, make_float3_lanes(grey, grey, grey), lx);
        float16 impact =
            p * clamp(2.0f * ca_reduction * clamp(1.0f - hue * hue * hue * 0.7f, 0.0f, 1.0f), 0.0f, 1.0f);
        Float3Lanes c = lanes_mix(rgb, neutral, impact);
        float gain = ca_details * 8.0f;
        mask.r = vlgr_where_less(zero, p, ca_reduction_smoothstep(0.0f, 1.0f, (rgb.x - c.x) * gain), zero);
        mask.g = vlgr_where_less(zero, p, ca_reduction_smoothstep(0.0f, 1.0f, (rgb.y - c.y) * gain), zero);
        mask.b = vlgr_where_less(zero, p, ca_reduction_smoothstep(0.0f, 1.0f, (rgb.z - c.z) * gain), zero);
    }
    return mask;
}

/* The fringe mask is dilated by one texel in the same launch: the 3 x 3 maximum from 0, the
   last column and the last row taking only their own line, as the line passes of kernel_dilate
   do at an equal size. A block works out the mask of its texels and of a border one texel wide
   into a shared tile, in runs of sixteen tile texels (the block's rows and one more above and
   below, then the two border columns), and each item takes the maximum around its run from
   there. Tiles of at most this many texels: */
#define CA_REDUCTION_MASK_TILE 1400

/* Tile texel of lane `lane` of run c of a tile tw x th around a block bx runs wide: first bx
   runs a tile row, then the two border columns; spare lanes repeat the first border texel. */
VLGR_FUNC int2 ca_reduction_tile_place(int c, int lane, int bx, int tw, int th)
{
    int inner = th * bx;
    if (c < inner) {
        return make_int2(1 + (c % bx) * VLGR_TEXEL_LANES + lane, c / bx);
    }
    int h = (c - inner) * VLGR_TEXEL_LANES + lane;
    h = h < 2 * th ? h : 0;
    return make_int2(h % 2 == 1 ? tw - 1 : 0, h / 2);
}

/* Runs of a tile around a block bx runs wide and th - 2 rows high. */
VLGR_FUNC int ca_reduction_tile_runs(int bx, int th)
{
    return th * bx + (2 * th + VLGR_TEXEL_LANES - 1) / VLGR_TEXEL_LANES;
}

/* The edge map's bilinear read of tex2D_bilinear for texel `at` (clamped into the image) of an
   image of `size`, corners on corners (at an equal size a tenth of a texel up and left): its
   taps and weights. An axis of equal size takes the texel's own position, which its ratio
   would give back within a rounding that unsafe math folds away in some loops and not others. */
typedef struct {
    int tap;
    float weight;
} CAEdgeAxis;

typedef struct {
    int2 tap;
    float2 weight;
} CAEdgeRead;

VLGR_FUNC CAEdgeAxis ca_reduction_edge_axis(int path_n, int n, int at)
{
    /* Each step its own statement, as in tex2D_bilinear. */
    int c = clamp(at, 0, n - 1);
    float x = path_n == n ? (float)c : vlgr_edge_ratio(c, n) * (float)(path_n - 1);
    float p = x - 0.1f;
    float f = floor(p);
    CAEdgeAxis axis;
    axis.weight = p - f;
    axis.tap = (int)f;
    return axis;
}

VLGR_FUNC CAEdgeRead ca_reduction_edge_read(int2 path_size, int2 size, int2 at)
{
    CAEdgeAxis x = ca_reduction_edge_axis(path_size.x, size.x, at.x);
    CAEdgeAxis y = ca_reduction_edge_axis(path_size.y, size.y, at.y);
    CAEdgeRead read;
    read.weight = make_float2(x.weight, y.weight);
    read.tap = make_int2(x.tap, y.tap);
    return read;
}

/* Texel t of the block's tile of the edge map, whose texel (0, 0) lies at `origin` (reads past
   the image clamp to its edge, as the image's reads do; blocks past the image only compute). */
VLGR_FUNC float4 ca_reduction_edge_tile_texel(__local const float* edge_r, __local const float* edge_g,
    __local const float* edge_b, int2 tap, int2 origin, int2 tile)
{
    int k = clamp(tap.y - origin.y, 0, tile.y - 1) * tile.x + clamp(tap.x - origin.x, 0, tile.x - 1);
    return make_float4(edge_r[k], edge_g[k], edge_b[k], 0.0f);
}

VLGR_FUNC float16 ca_reduction_tile_lanes(__local const float* p)
{
    return make_float16_quarters(make_float4(p[0], p[1], p[2], p[3]), make_float4(p[4], p[5], p[6], p[7]),
        make_float4(p[8], p[9], p[10], p[11]), make_float4(p[12], p[13], p[14], p[15]));
}

/* The edge map's bilinear mixes of sixteen texels, always on the lanes: the fringe mask's sums
   over them are regrouped by unsafe math with these fused steps, and would round otherwise
   after mixes texel by texel. */
VLGR_FUNC float16 ca_reduction_edge_lanes(
    float16 t0, float16 t1, float16 b0, float16 b1, float16 weight_x, float16 weight_y)
{
    float16 top = fma(t1 - t0, weight_x, t0);
    float16 bottom = fma(b1 - b0, weight_x, b0);
    return fma(bottom - top, weight_y, top);
}

/* The edge map's channel of sixteen texels whose taps are neighbours in the tile. */
VLGR_FUNC float16 ca_reduction_edge_tile_lanes(
    __local const float* channel, int top, int bottom, float16 weight_x, float16 weight_y)
{
    return ca_reduction_edge_lanes(ca_reduction_tile_lanes(channel + top), ca_reduction_tile_lanes(channel + top + 1),
        ca_reduction_tile_lanes(channel + bottom), ca_reduction_tile_lanes(channel + bottom + 1), weight_x, weight_y);
}

/* The x weights of the edge map's reads of sixteen texels of a row from x on, at an equal size.
   Each lane's position converted on its own: x + lane - 0.1 would be regrouped by unsafe math
   into x + (lane - 0.1), which rounds otherwise than a texel's own read. */
VLGR_FUNC float16 ca_reduction_row_weights(int x)
{
    float16 px = make_float16_quarters(make_float4((float)x, (float)(x + 1), (float)(x + 2), (float)(x + 3)),
                     make_float4((float)(x + 4), (float)(x + 5), (float)(x + 6), (float)(x + 7)),
                     make_float4((float)(x + 8), (float)(x + 9), (float)(x + 10), (float)(x + 11)),
                     make_float4((float)(x + 12), (float)(x + 13), (float)(x + 14), (float)(x + 15)))
        - 0.1f;
    return px - floor(px);
}

/* The edge map of sixteen texels of a row from (x, y) on, none of them past the image's right
   edge, read from the tile as each texel's own taps would read it: at an equal size the taps
   of neighbouring texels are neighbours, and only the x weights differ from lane to lane. The
   mask does not read the map's alpha. */
VLGR_FUNC TexelLanes ca_reduction_tile_row_edge(__local const float* edge_r, __local const float* edge_g,
    __local const float* edge_b, int2 size, int x, int y, int2 origin, int2 tile)
{
    float16 weight_x = ca_reduction_row_weights(x);
    CAEdgeAxis first = ca_reduction_edge_axis(size.x, size.x, x);
    CAEdgeAxis row = ca_reduction_edge_axis(size.y, size.y, y);
    float16 weight_y = vlgr_splat_float16(row.weight);
    int k = first.tap - origin.x;
    int top = clamp(row.tap - origin.y, 0, tile.y - 1) * tile.x + k;
    int bottom = clamp(row.tap + 1 - origin.y, 0, tile.y - 1) * tile.x + k;
    TexelLanes path;
    path.r = ca_reduction_edge_tile_lanes(edge_r, top, bottom, weight_x, weight_y);
    path.g = ca_reduction_edge_tile_lanes(edge_g, top, bottom, weight_x, weight_y);
    path.b = ca_reduction_edge_tile_lanes(edge_b, top, bottom, weight_x, weight_y);
    path.a = path.b;
    return path;
}

#define CA_LANES_OF(p, c)                                                                          \
    make_float16_quarters(make_float4(p##_0.c, p##_1.c, p##_2.c, p##_3.c),                         \
        make_float4(p##_4.c, p##_5.c, p##_6.c, p##_7.c), make_float4(p##_8.c, p##_9.c, p##_a.c, p##_b.c), \
        make_float4(p##_c.c, p##_d.c, p##_e.c, p##_f.c))

#define CA_READ_AT(i, hex, quarter, component)                                                     \
    float4 s_##hex = read_image(source, at_##hex);                                                 \
    float4 h_##hex = read_image(ca_highlights, at_##hex);

/* The edge map's taps of the sixteen texels at_0 ... at_f, each texel's own (CA_TAPS_AT gives
   a texel's read, then its four taps t0, t1, b0, b1), mixed on the lanes. */
#define CA_TAPS_LANE(i, hex, quarter, component)                                                   \
    CAEdgeRead r_##hex = CA_READ_OF(at_##hex);                                                     \
    float4 t0_##hex = CA_TAP(r_##hex.tap);                                                         \
    float4 t1_##hex = CA_TAP(r_##hex.tap + make_int2(1, 0));                                       \
    float4 b0_##hex = CA_TAP(r_##hex.tap + make_int2(0, 1));                                       \
    float4 b1_##hex = CA_TAP(r_##hex.tap + make_int2(1, 1));

#define CA_PATH_CHANNEL(c)                                                                         \
    ca_reduction_edge_lanes(CA_LANES_OF(t0, c), CA_LANES_OF(t1, c), CA_LANES_OF(b0, c), CA_LANES_OF(b1, c), \
        CA_LANES_OF(r, weight.x), CA_LANES_OF(r, weight.y))

#define CA_PATH_OF_LANES(path)                                                                     \
    VLGR_EACH_LANE(CA_TAPS_LANE)                                                                   \
    path.r = CA_PATH_CHANNEL(x);                                                                   \
    path.g = CA_PATH_CHANNEL(y);                                                                   \
    path.b = CA_PATH_CHANNEL(z);                                                                   \
    path.a = path.b;

/* The fringe mask of the sixteen texels at_0 ... at_f (reads past the image's edge clamp to
   it) and their edge map `path`. */
#define CA_MASK_OF_LANES(mask, path)                                                               \
    VLGR_EACH_LANE(CA_READ_AT)                                                                     \
    TexelLanes src;                                                                                \
    TexelLanes hi;                                                                                 \
    src.r = CA_LANES_OF(s, x);                                                                     \
    src.g = CA_LANES_OF(s, y);                                                                     \
    src.b = CA_LANES_OF(s, z);                                                                     \
    src.a = CA_LANES_OF(s, w);                                                                     \
    hi.r = CA_LANES_OF(h, x);                                                                      \
    hi.g = CA_LANES_OF(h, y);                                                                      \
    hi.b = CA_LANES_OF(h, z);                                                                      \
    hi.a = CA_LANES_OF(h, w);                                                                      \
    TexelLanes mask = ca_reduction_fringe_mask(src, path, hi, ca_reduction, ca_details);

#define CA_PLACE_LANE(i, hex, quarter, component)                                                  \
    int2 place_##hex = ca_reduction_tile_place(c, i, bx, tw, th);                                  \
    int2 at_##hex = make_int2(ox + place_##hex.x, oy + place_##hex.y);

#define CA_STORE_LANE(i, hex, quarter, component)                                                  \
    {                                                                                              \
        int slot = place_##hex.y * tw + place_##hex.x;                                             \
        mask_r[slot] = VLGR_LANE(mask.r, hex, quarter, component);                                 \
        mask_g[slot] = VLGR_LANE(mask.g, hex, quarter, component);                                 \
        mask_b[slot] = VLGR_LANE(mask.b, hex, quarter, component);                                 \
        mask_a[slot] = VLGR_LANE(mask.a, hex, quarter, component);                                 \
    }

/* The fringe mask of run c of a tile tw x th whose texel (0, 0) lies at (ox, oy), into the
   tile, its edge map read from the edge tile (tw + 1) x (th + 1) from (ox - 1, oy - 1). */
#define CA_READ_OF(at) ca_reduction_edge_read(size, size, at)
#define CA_TAP(tap) ca_reduction_edge_tile_texel(edge_r, edge_g, edge_b, tap, make_int2(ox - 1, oy - 1), make_int2(tw + 1, th + 1))
VLGR_FUNC void ca_reduction_tile_run(__local float* mask_r, __local float* mask_g, __local float* mask_b,
    __local float* mask_a, __local const float* edge_r, __local const float* edge_g, __local const float* edge_b,
    int2 size, __read_only image2d_t source, __read_only image2d_t ca_highlights,
    float ca_reduction, float ca_details, int c, int bx, int tw, int th, int ox, int oy)
{
    VLGR_EACH_LANE(CA_PLACE_LANE)
    TexelLanes path;
    int x0 = ox + 1 + (c % bx) * VLGR_TEXEL_LANES;
    if (c < th * bx && x0 + VLGR_TEXEL_LANES <= size.x) {
        /* A run of a tile row inside the image. */
        path = ca_reduction_tile_row_edge(
            edge_r, edge_g, edge_b, size, x0, oy + c / bx, make_int2(ox - 1, oy - 1), make_int2(tw + 1, th + 1));
    } else {
        CA_PATH_OF_LANES(path)
    }
    CA_MASK_OF_LANES(mask, path)
    VLGR_EACH_LANE(CA_STORE_LANE)
}
#undef CA_TAP
#undef CA_READ_OF

#define CA_OFFSET_LANE(i, hex, quarter, component) int2 at_##hex = make_int2(first.x + i, first.y);

/* The fringe mask of the sixteen texels of a row from `first` of an image of `size`. */
#define CA_READ_OF(at) ca_reduction_edge_read(image_size(ca_path), size, at)
#define CA_TAP(tap) read_image(ca_path, tap)
VLGR_FUNC TexelLanes ca_reduction_mask_from(__read_only image2d_t source, __read_only image2d_t ca_path,
    __read_only image2d_t ca_highlights, float ca_reduction, float ca_details, int2 size, int2 first)
{
    VLGR_EACH_LANE(CA_OFFSET_LANE)
    TexelLanes path;
    CA_PATH_OF_LANES(path)
    CA_MASK_OF_LANES(mask, path)
    return mask;
}
#undef CA_TAP
#undef CA_READ_OF

/* The fringe mask of the sixteen texels of mask row m from column x on (columns clamped into the
   image, as the image's reads clamp), its edge map read from two post-blurred rows of the map's
   r, g, b planes of fw floats each, from post + top and post + bottom (rows m - 1 and m,
   clamped), whose column 0 is fx0. */
#define CA_WALK_AT_LANE(i, hex, quarter, component)                                                \
    int2 at_##hex = make_int2(clamp(x + i, 0, size.x - 1), m);
#define CA_WALK_TAPS_LANE(i, hex, quarter, component)                                              \
    CAEdgeAxis e_##hex = ca_reduction_edge_axis(size.x, size.x, at_##hex.x);                       \
    int k0_##hex = max(e_##hex.tap, 0) - fx0;                                                      \
    int k1_##hex = e_##hex.tap + 1 - fx0;
#define CA_WALK_GATHER(p, k)                                                                       \
    make_float16_quarters(make_float4(p[k##_0], p[k##_1], p[k##_2], p[k##_3]),                     \
        make_float4(p[k##_4], p[k##_5], p[k##_6], p[k##_7]), make_float4(p[k##_8], p[k##_9], p[k##_a], p[k##_b]), \
        make_float4(p[k##_c], p[k##_d], p[k##_e], p[k##_f]))
#define CA_WALK_CHANNEL(c)                                                                         \
    ca_reduction_edge_lanes(CA_WALK_GATHER((post + top + (c) * fw), k0),                           \
        CA_WALK_GATHER((post + top + (c) * fw), k1), CA_WALK_GATHER((post + bottom + (c) * fw), k0),  \
        CA_WALK_GATHER((post + bottom + (c) * fw), k1), weight_x, weight_y)
VLGR_FUNC TexelLanes ca_reduction_walk_mask(__local const float* post, int top, int bottom, int fw, int fx0,
    int2 size, __read_only image2d_t source, __read_only image2d_t ca_highlights, float ca_reduction,
    float ca_details, int x, int m)
{
    VLGR_EACH_LANE(CA_WALK_AT_LANE)
    CAEdgeAxis row = ca_reduction_edge_axis(size.y, size.y, m);
    float16 weight_y = vlgr_splat_float16(row.weight);
    TexelLanes path;
    if (x >= 1 && x + VLGR_TEXEL_LANES <= size.x) {
        /* Inside the image the taps of neighbouring texels are neighbours. */
        float16 weight_x = ca_reduction_row_weights(x);
        int k = x - 1 - fx0;
        path.r = ca_reduction_edge_tile_lanes(post, top + k, bottom + k, weight_x, weight_y);
        path.g = ca_reduction_edge_tile_lanes(post + fw, top + k, bottom + k, weight_x, weight_y);
        path.b = ca_reduction_edge_tile_lanes(post + 2 * fw, top + k, bottom + k, weight_x, weight_y);
    } else {
        VLGR_EACH_LANE(CA_WALK_TAPS_LANE)
        float16 weight_x = CA_LANES_OF(e, weight);
        path.r = CA_WALK_CHANNEL(0);
        path.g = CA_WALK_CHANNEL(1);
        path.b = CA_WALK_CHANNEL(2);
    }
    path.a = path.b;
    CA_MASK_OF_LANES(mask, path)
    return mask;
}
#undef CA_WALK_CHANNEL
#undef CA_WALK_GATHER
#undef CA_WALK_TAPS_LANE
#undef CA_WALK_AT_LANE

#undef CA_OFFSET_LANE
#undef CA_STORE_LANE
#undef CA_PLACE_LANE
#undef CA_MASK_OF_LANES
#undef CA_PATH_OF_LANES
#undef CA_PATH_CHANNEL
#undef CA_TAPS_LANE
#undef CA_READ_AT
#undef CA_LANES_OF

/* The maximum along a line of the texel before (left out in the last column's lane), the texel
   and the one after. */
VLGR_FUNC float16 ca_reduction_line_max(float16 before, float16 centre, float16 after, float16 last_column)
{
    return max(max(vlgr_where_less(last_column, vlgr_splat_float16(0.5f), before, centre), centre), after);
}

VLGR_FUNC float16 ca_reduction_tile_line_max(__local const float* p, float16 last_column)
{
    return ca_reduction_line_max(
        ca_reduction_tile_lanes(p - 1), ca_reduction_tile_lanes(p), ca_reduction_tile_lanes(p + 1), last_column);
}

/* The maximum from 0 over the lines above (unless it is left out), at and below the run. */
VLGR_FUNC float16 ca_reduction_dilated(float16 above, float16 line, float16 below, bool last_row)
{
    float16 m = max(max(line, below), vlgr_splat_float16(0.0f));
    return last_row ? m : max(m, above);
}

VLGR_FUNC float16 ca_reduction_tile_dilated(__local const float* p, int tw, float16 last_column, bool last_row)
{
    return ca_reduction_dilated(ca_reduction_tile_line_max(p - tw, last_column),
        ca_reduction_tile_line_max(p, last_column), ca_reduction_tile_line_max(p + tw, last_column), last_row);
}

/* The dilated fringe mask (into another texture) from the edge map before its last resample,
   which the mask's reads of it take in (ca_reduction_edge_read). A work item takes a run of
   texels (texel_lanes.h); a block whose tiles would not fit works out the nine masks around
   each run on its own. */
__kernel void kernel_ca_reduction_overlay(__read_only image2d_t source,
    __write_only image2d_t destination, __read_only image2d_t ca_path,
    __read_only image2d_t ca_highlights, float ca_reduction, float ca_details)
{
    VLGR_SHARED float mask_r[CA_REDUCTION_MASK_TILE];
    VLGR_SHARED float mask_g[CA_REDUCTION_MASK_TILE];
    VLGR_SHARED float mask_b[CA_REDUCTION_MASK_TILE];
    VLGR_SHARED float mask_a[CA_REDUCTION_MASK_TILE];
    VLGR_SHARED float edge_r[CA_REDUCTION_MASK_TILE];
    VLGR_SHARED float edge_g[CA_REDUCTION_MASK_TILE];
    VLGR_SHARED float edge_b[CA_REDUCTION_MASK_TILE];
    TexelRun run = get_texel_run(destination);
    int2 block = local_size2();
    int2 item = local_id2();
    int2 group = group_id2();
    int2 path_size = image_size(ca_path);
    int tw = block.x * VLGR_TEXEL_LANES + 2;
    int th = block.y + 2;
    int ox = group.x * block.x * VLGR_TEXEL_LANES - 1;
    int oy = group.y * block.y - 1;
    /* The edge tile holds the texels its reads take at an equal size: one more up and left. */
    bool tiled = (tw + 1) * (th + 1) <= CA_REDUCTION_MASK_TILE && path_size.x == run.size.x
        && path_size.y == run.size.y;
    if (tiled) {
        for (int ey = item.y; ey <= th; ey += block.y) {
            for (int ex = item.x; ex <= tw; ex += block.x) {
                float4 e = read_image(ca_path, make_int2(ox - 1 + ex, oy - 1 + ey));
                int k = ey * (tw + 1) + ex;
                edge_r[k] = e.x;
                edge_g[k] = e.y;
                edge_b[k] = e.z;
            }
        }
    }
    block_barrier();
    if (tiled) {
        for (int c = item.y * block.x + item.x; c < ca_reduction_tile_runs(block.x, th); c += block.x * block.y) {
            ca_reduction_tile_run(mask_r, mask_g, mask_b, mask_a, edge_r, edge_g, edge_b, run.size, source,
                ca_highlights, ca_reduction, ca_details, c, block.x, tw, th, ox, oy);
        }
    }
    block_barrier();
    if (!texel_run_inside(run)) {
        return;
    }
    float16 lane = make_float16_quarters(make_float4(0.0f, 1.0f, 2.0f, 3.0f), make_float4(4.0f, 5.0f, 6.0f, 7.0f),
        make_float4(8.0f, 9.0f, 10.0f, 11.0f), make_float4(12.0f, 13.0f, 14.0f, 15.0f));
    /* 1 in the lane of the image's last column, else 0. */
    float16 last_column = step(vlgr_splat_float16((float)(run.size.x - 1 - run.x0)), lane);
    bool last_row = run.y == run.size.y - 1;
    TexelLanes out;
    if (tiled) {
        int at = (item.y + 1) * tw + 1 + item.x * VLGR_TEXEL_LANES;
        out.r = ca_reduction_tile_dilated(mask_r + at, tw, last_column, last_row);
        out.g = ca_reduction_tile_dilated(mask_g + at, tw, last_column, last_row);
        out.b = ca_reduction_tile_dilated(mask_b + at, tw, last_column, last_row);
        out.a = ca_reduction_tile_dilated(mask_a + at, tw, last_column, last_row);
    } else {
        /* Line by line, without arrays in memory: a block this large would keep them for each
           of its items. */
        float16 zero = vlgr_splat_float16(0.0f);
        out.r = zero;
        out.g = zero;
        out.b = zero;
        out.a = zero;
        for (int dy = last_row ? 0 : -1; dy <= 1; ++dy) {
            TexelLanes before = ca_reduction_mask_from(
                source, ca_path, ca_highlights, ca_reduction, ca_details, run.size, make_int2(run.x0 - 1, run.y + dy));
            TexelLanes centre = ca_reduction_mask_from(
                source, ca_path, ca_highlights, ca_reduction, ca_details, run.size, make_int2(run.x0, run.y + dy));
            TexelLanes after = ca_reduction_mask_from(
                source, ca_path, ca_highlights, ca_reduction, ca_details, run.size, make_int2(run.x0 + 1, run.y + dy));
            out.r = max(out.r, ca_reduction_line_max(before.r, centre.r, after.r, last_column));
            out.g = max(out.g, ca_reduction_line_max(before.g, centre.g, after.g, last_column));
            out.b = max(out.b, ca_reduction_line_max(before.b, centre.b, after.b, last_column));
            out.a = max(out.a, ca_reduction_line_max(before.a, centre.a, after.a, last_column));
        }
    }
    write_texel_lanes(destination, run, out);
}

/* The edge map's post-blur, the fringe mask and its dilation in one launch, each texel as
   FastBlur (kernel_convolve2_tile into a half texture) and then kernel_ca_reduction_overlay at
   an equal size would make it; ca_edges is the map before its post-blur, the blur's arguments are
   FastBlur's. A block of items runs of sixteen texels walks down a strip over chunk_rows rows (the
   last chunk shorter), one row at a time: it blurs the map's columns that the mask's reads of the
   strip take, keeps two post-blurred rows (rounded to half as the blur's texture stores them),
   works out the mask of items x 16 columns from one left of the strip into a ring of three rows,
   and writes the strip's items x 16 - 2 columns dilated, and each run's peak into `peaks`
   (run_peaks.h: strips items x 16 - 2 wide of `items` runs, peak_runs a row). All images have one
   size. The host keeps the shared array within VLGR_CA_WALK_TEXELS. Every item passes every
   barrier. */
__kernel void kernel_ca_reduction_walk(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image2d_t ca_edges, __read_only image2d_t ca_highlights, float ca_reduction, float ca_details,
    __global const float* weights, __global const float* offsets, int samples, __global const float* taps,
    int first, int count, float reach_f, int chunk_rows, __global float* peaks, int peak_runs)
{
    VLGR_SHARED float4 tile[VLGR_CA_WALK_TEXELS];
    int items = local_size2().x;
    int lx = local_id2().x;
    int2 group = group_id2();
    int2 size = image_size(destination);
    int width = items * VLGR_TEXEL_LANES;
    int stride = width - 2;
    int x0 = group.x * stride;
    /* Mask columns mx0 .. mx0 + width - 1, read from the post-blurred columns fx0 .. fx0 + fw - 1. */
    int mx0 = x0 - 1;
    int y0 = group.y * chunk_rows;
    int y1 = min(y0 + chunk_rows, size.y);
    int fx0 = max(mx0 - 1, 0);
    int fw = min(mx0 + width - 1, size.x - 1) + 1 - fx0;
    int reach = (int)ceil(reach_f);
    int span = fw + 1 + 2 * reach + 4;
    int origin = fx0 - 1 - reach - 2;
    int rows_t = 1 + 2 * reach + 4;
    __local float4* line = tile;
    __local float4* carry = line + span;
    __local float4* across = carry + span;
    __local float4* ring_t = across + fw + 1;
    /* Post-blurred row r in slot r % 2, planes r, g, b; mask row m in slot m % 3, planes r, g, b, a. */
    __local float* post = (__local float*)(ring_t + rows_t * fw);
    __local float* mask = post + 6 * fw;
    int first_m = max(y0 - 1, 0);
    int first_p = max(first_m - 1, 0);
    int first_t = max(first_p - reach - 2, 0);
    int produced_t = first_t;
    int produced_p = first_p;
    int produced_m = first_m;
    int at = lx * VLGR_TEXEL_LANES;
    for (int y = y0; y < y1; ++y) {
        int need_m = min(y + 2, size.y);
        while (produced_m < need_m) {
            while (produced_p <= produced_m) {
                int need_t = min(produced_p + reach + 2, size.y);
                while (produced_t < need_t) {
                    convolve2_walk_row(ca_edges, line, carry, across, ring_t, rows_t, fx0, fw, span, origin,
                        produced_t, produced_t == first_t, size.x, weights, offsets, samples, taps, first, count,
                        reach_f, lx, items);
                    ++produced_t;
                }
                __local float* kept = post + (produced_p % 2) * 3 * fw;
                for (int q0 = lx * VLGR_CONVOLVE2_RUN; q0 < fw; q0 += items * VLGR_CONVOLVE2_RUN) {
                    float16 blurred = vlgr_round_to_half16(convolve2_walk_columns(ring_t, rows_t, fw, q0, produced_p,
                        size.y, weights, offsets, samples, taps, first, count, reach_f));
                    float4 quarters[VLGR_CONVOLVE2_RUN] = {vlgr_quarter0(blurred), vlgr_quarter1(blurred),
                        vlgr_quarter2(blurred), vlgr_quarter3(blurred)};
                    for (int q = q0; q < q0 + VLGR_CONVOLVE2_RUN && q < fw; ++q) {
                        kept[q] = quarters[q - q0].x;
                        kept[fw + q] = quarters[q - q0].y;
                        kept[2 * fw + q] = quarters[q - q0].z;
                    }
                }
                block_barrier();
                ++produced_p;
            }
            TexelLanes m = ca_reduction_walk_mask(post, (max(produced_m - 1, 0) % 2) * 3 * fw,
                (produced_m % 2) * 3 * fw, fw, fx0, size, source, ca_highlights, ca_reduction, ca_details,
                mx0 + at, produced_m);
            __local float* kept = mask + (produced_m % 3) * 4 * width + at;
#define CA_WALK_STORE_LANE(i, hex, quarter, component)                                             \
    kept[i] = VLGR_LANE(m.r, hex, quarter, component);                                             \
    kept[width + i] = VLGR_LANE(m.g, hex, quarter, component);                                     \
    kept[2 * width + i] = VLGR_LANE(m.b, hex, quarter, component);                                 \
    kept[3 * width + i] = VLGR_LANE(m.a, hex, quarter, component);
            VLGR_EACH_LANE(CA_WALK_STORE_LANE)
#undef CA_WALK_STORE_LANE
            block_barrier();
            ++produced_m;
        }
        TexelRun run;
        run.size = size;
        run.x0 = x0 + at;
        run.y = y;
        run.count = min(min(VLGR_TEXEL_LANES, stride - at), size.x - run.x0);
        if (run.count > 0) {
            float16 lane = make_float16_quarters(make_float4(0.0f, 1.0f, 2.0f, 3.0f),
                make_float4(4.0f, 5.0f, 6.0f, 7.0f), make_float4(8.0f, 9.0f, 10.0f, 11.0f),
                make_float4(12.0f, 13.0f, 14.0f, 15.0f));
            float16 last_column = step(vlgr_splat_float16((float)(size.x - 1 - run.x0)), lane);
            bool last_row = y == size.y - 1;
            /* The strip's texel x0 + at is mask column at + 1. */
            __local const float* above = mask + (max(y - 1, 0) % 3) * 4 * width + at + 1;
            __local const float* centre = mask + (y % 3) * 4 * width + at + 1;
            __local const float* below = mask + (min(y + 1, size.y - 1) % 3) * 4 * width + at + 1;
            TexelLanes out;
#define CA_WALK_DILATED(c)                                                                         \
    ca_reduction_dilated(ca_reduction_tile_line_max(above + (c) * width, last_column),             \
        ca_reduction_tile_line_max(centre + (c) * width, last_column),                             \
        ca_reduction_tile_line_max(below + (c) * width, last_column), last_row)
            out.r = CA_WALK_DILATED(0);
            out.g = CA_WALK_DILATED(1);
            out.b = CA_WALK_DILATED(2);
            out.a = CA_WALK_DILATED(3);
#undef CA_WALK_DILATED
            write_texel_lanes(destination, run, out);
            /* The run's largest weight argument (every lane's is 0 or more), for the passes after. */
            float16 argument = vlgr_where_less(lane, vlgr_splat_float16((float)run.count),
                out.r * 1.1f + out.g * 0.8f + out.b * 1.1f, vlgr_splat_float16(0.0f));
            float4 quarters = max(max(vlgr_quarter0(argument), vlgr_quarter1(argument)),
                max(vlgr_quarter2(argument), vlgr_quarter3(argument)));
            peaks[y * peak_runs + group.x * items + lx] = max(max(quarters.x, quarters.y), max(quarters.z, quarters.w));
        }
    }
}

/* The frame's chroma moved toward the averaged chroma by the mask weight m; the lightness stays. */
VLGR_FUNC TexelLanes ca_reduction_moved(TexelLanes src, float16 m, Float3Lanes average)
{
    Float3Lanes lab = IMPrgb2lab(make_float3_lanes(src.r, src.g, src.b));
    Float3Lanes lab_avg = IMPrgb2lab(average);
    lab.y = mix(lab.y, lab_avg.y, m);
    lab.z = mix(lab.z, lab_avg.z, m);
    Float3Lanes rgb = IMPlab2rgb(lab);
    src.r = rgb.x;
    src.g = rgb.y;
    src.b = rgb.z;
    return src;
}

/* Off the fringes (most of a frame) the mask is 0: the chroma stays and the Lab round trip
   leaves the colour clamped to [0, 1], so a run without fringe clamps and neither reads the
   average nor converts. */
VLGR_FUNC bool ca_reduction_has_fringe(float16 m, TexelRun run)
{
    float weights[VLGR_TEXEL_LANES];
    vlgr_store_float16(m, weights);
    bool fringe = false;
    for (int i = 0; i < run.count; ++i) {
        fringe = fringe || weights[i] > 0.0f;
    }
    return fringe;
}

VLGR_FUNC TexelLanes ca_reduction_clamped(TexelLanes src)
{
    src.r = clamp(src.r, 0.0f, 1.0f);
    src.g = clamp(src.g, 0.0f, 1.0f);
    src.b = clamp(src.b, 0.0f, 1.0f);
    return src;
}

VLGR_FUNC float16 ca_reduction_weight(Float3Lanes path)
{
    return ca_reduction_smoothstep(0.5f, 1.0f, path.x * 1.1f + path.y * 0.8f + path.z * 1.1f);
}

VLGR_FUNC Float3Lanes ca_reduction_rgb(TexelLanes lanes) { return make_float3_lanes(lanes.r, lanes.g, lanes.b); }

/* Whether a run of the dilated mask's rows j0 .. j1 over its columns c0 .. c1 (both clamped into
   the mask of `size`) has a weight argument of `least` or more (`peaks`: the largest of each run
   of a row, laid out as run_peaks.h says). Where none has, no tap under them reaches the
   weight's threshold of 0.5 (least lies below it by more than the mixes' rounding and, for
   peaks taken before the mask's half-float store, that store's rounding), so every texel read
   from them weighs 0. */
VLGR_FUNC bool ca_reduction_near_fringe(
    __global const float* peaks, int4 layout, float least, int2 size, int c0, int c1, int j0, int j1)
{
    return run_peaks_reach(peaks, layout, least, clamp(c0, 0, size.x - 1), clamp(c1, 0, size.x - 1), max(j0, 0),
        min(j1, size.y - 1));
}

/* One run of a frame row, each work texture read on its own as sampled_color reads it. */
VLGR_FUNC void ca_reduction_run(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image2d_t ca_path, __read_only image2d_t average_text, TexelRun run, __global const float* peaks,
    int4 layout, float least)
{
    TexelLanes src = read_texel_lanes(source, run);
    int2 path_size = image_size(ca_path);
    /* At an equal size each texel reads its own texel of the mask. */
    if (path_size.x == run.size.x && path_size.y == run.size.y
        && !ca_reduction_near_fringe(peaks, layout, least, path_size, run.x0, run.x0 + run.count - 1, run.y, run.y)) {
        write_texel_lanes(destination, run, ca_reduction_clamped(src));
        return;
    }
    float16 m = ca_reduction_weight(ca_reduction_rgb(read_sampled_lanes(ca_path, run)));
    if (ca_reduction_has_fringe(m, run)) {
        src = ca_reduction_moved(src, m, ca_reduction_rgb(read_sampled_lanes(average_text, run)));
    } else {
        src = ca_reduction_clamped(src);
    }
    write_texel_lanes(destination, run, src);
}

/* A row of a work texture under a run: for each lane the colour of its two taps along x (i and
   i + 1 of tex2D_bilinear's read), gathered once for every frame row whose reads take the row. */
typedef struct {
    Float3Lanes t0;
    Float3Lanes t1;
} CARowTaps;

/* The run's taps along x on a texture `size` wide and their weights, each step its own
   statement and lane by lane as in read_sampled_lanes, so that they round alike. */
VLGR_FUNC void ca_reduction_taps(int2 size, TexelRun run, int* taps, float* weights)
{
    for (int lane = 0; lane < VLGR_TEXEL_LANES; ++lane) {
        float x = vlgr_edge_ratio(run.x0 + min(lane, run.count - 1), run.size.x) * (float)(size.x - 1);
        float px = x - 0.1f;
        float fi = floor(px);
        weights[lane] = px - fi;
        taps[lane] = (int)fi;
    }
}

/* Lane by lane the taps of row j, each texel read once: a lane whose first tap is the lane
   before's second takes that one over; other lanes read both. */
VLGR_FUNC CARowTaps ca_reduction_gather(__read_only image2d_t image, const int* taps, int j)
{
    float r0[VLGR_TEXEL_LANES];
    float g0[VLGR_TEXEL_LANES];
    float b0[VLGR_TEXEL_LANES];
    float r1[VLGR_TEXEL_LANES];
    float g1[VLGR_TEXEL_LANES];
    float b1[VLGR_TEXEL_LANES];
    int i = -3;
    float4 t0 = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    float4 t1 = t0;
    for (int lane = 0; lane < VLGR_TEXEL_LANES; ++lane) {
        int tap = taps[lane];
        if (tap == i + 1) {
            t0 = t1;
            t1 = read_image(image, make_int2(tap + 1, j));
        } else if (tap != i) {
            t0 = read_image(image, make_int2(tap, j));
            t1 = read_image(image, make_int2(tap + 1, j));
        }
        i = tap;
        r0[lane] = t0.x;
        g0[lane] = t0.y;
        b0[lane] = t0.z;
        r1[lane] = t1.x;
        g1[lane] = t1.y;
        b1[lane] = t1.z;
    }
    CARowTaps row;
    row.t0 = make_float3_lanes(vlgr_load_float16(r0), vlgr_load_float16(g0), vlgr_load_float16(b0));
    row.t1 = make_float3_lanes(vlgr_load_float16(r1), vlgr_load_float16(g1), vlgr_load_float16(b1));
    return row;
}

/* Rows j and j + 1 of a work texture in top and bottom, gathered when the rows they hold
   (those of row `held`) are others. */
#define CA_HOLD_ROWS(top, bottom, held, from, row)                                                 \
    if (row != held) {                                                                             \
        if (row == held + 1) {                                                                     \
            top = bottom;                                                                          \
        } else {                                                                                   \
            top = ca_reduction_gather(from, taps, row);                                            \
        }                                                                                          \
        bottom = ca_reduction_gather(from, taps, row + 1);                                         \
        held = row;                                                                                \
    }

/* The bilinear read of the lanes from their taps on two rows, mixed as tex2D_bilinear mixes. */
VLGR_FUNC float16 ca_reduction_mix_taps(float16 t0, float16 t1, float16 b0, float16 b1, float16 fx, float fy)
{
#ifndef __CUDACC__
#pragma clang fp contract(off) reassociate(off)
#endif
    float16 top = t0 + (t1 - t0) * fx;
    float16 bottom = b0 + (b1 - b0) * fx;
    return top + (bottom - top) * fy;
}

VLGR_FUNC Float3Lanes ca_reduction_mix_rows(CARowTaps top, CARowTaps bottom, float16 fx, float fy)
{
    return make_float3_lanes(ca_reduction_mix_taps(top.t0.x, top.t1.x, bottom.t0.x, bottom.t1.x, fx, fy),
        ca_reduction_mix_taps(top.t0.y, top.t1.y, bottom.t0.y, bottom.t1.y, fx, fy),
        ca_reduction_mix_taps(top.t0.z, top.t1.z, bottom.t0.z, bottom.t1.z, fx, fy));
}

/* `rows` runs one under the other from frame row run.y on, both work textures smaller than the
   frame and of one size: the taps along x are worked out once for all of them, and each row of a
   work texture is gathered once for every frame row that reads it, instead of two rows of taps
   for every run. */
VLGR_FUNC void ca_reduction_rows(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image2d_t ca_path, __read_only image2d_t average_text, TexelRun run, int rows,
    __global const float* peaks, int4 layout, float least)
{
    int taps[VLGR_TEXEL_LANES];
    float weights[VLGR_TEXEL_LANES];
    ca_reduction_taps(image_size(ca_path), run, taps, weights);
    float16 fx = vlgr_load_float16(weights);
    int2 size = image_size(ca_path);
    CARowTaps path_top;
    CARowTaps path_bottom;
    CARowTaps average_top;
    CARowTaps average_bottom;
    int path_held = -3;
    int average_held = -3;
    int last = min(run.y + rows, run.size.y);
    for (; run.y < last; ++run.y) {
        float y = vlgr_edge_ratio(run.y, run.size.y) * (float)(size.y - 1);
        float py = y - 0.1f;
        float fj = floor(py);
        float fy = py - fj;
        int j = (int)fj;
        TexelLanes src = read_texel_lanes(source, run);
        /* Most runs lie far from any fringe: they neither gather the mask's rows nor weigh. */
        if (!ca_reduction_near_fringe(peaks, layout, least, size, taps[0], taps[VLGR_TEXEL_LANES - 1] + 1, j, j + 1)) {
            write_texel_lanes(destination, run, ca_reduction_clamped(src));
            continue;
        }
        CA_HOLD_ROWS(path_top, path_bottom, path_held, ca_path, j)
        float16 m = ca_reduction_weight(ca_reduction_mix_rows(path_top, path_bottom, fx, fy));
        if (ca_reduction_has_fringe(m, run)) {
            CA_HOLD_ROWS(average_top, average_bottom, average_held, average_text, j)
            src = ca_reduction_moved(src, m, ca_reduction_mix_rows(average_top, average_bottom, fx, fy));
        } else {
            src = ca_reduction_clamped(src);
        }
        write_texel_lanes(destination, run, src);
    }
}

#undef CA_HOLD_ROWS

/* The reduce pass at the frame's size. A work item takes `rows` runs of texels (texel_lanes.h)
   one under the other; where both work textures are smaller than the frame, the runs share the
   reads of the rows under them. */
__kernel void kernel_ca_reduction(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image2d_t ca_path, __read_only image2d_t average_text, int rows, __global const float* peaks,
    int4 layout, float least)
{
    TexelRun run = get_texel_run(destination);
    rows = max(rows, 1);
    run.y *= rows;
    if (!texel_run_inside(run)) {
        return;
    }
    int2 path_size = image_size(ca_path);
    int2 average_size = image_size(average_text);
    bool shared_taps = path_size.x == average_size.x && path_size.y == average_size.y
        && (path_size.x != run.size.x || path_size.y != run.size.y);
    if (rows > 1 && shared_taps) {
        ca_reduction_rows(source, destination, ca_path, average_text, run, rows, peaks, layout, least);
        return;
    }
    int last = min(run.y + rows, run.size.y);
    for (; run.y < last; ++run.y) {
        ca_reduction_run(source, destination, ca_path, average_text, run, peaks, layout, least);
    }
}

/* The largest weight argument (ca_reduction_weight before its smoothstep) of each run of sixteen
   texels of a row of the dilated mask, into peaks[y * runs + run]: the reduce pass and the chroma
   average it reads skip what lies far from every run that reaches the weight's threshold. */
__kernel void kernel_ca_reduction_peaks(__read_only image2d_t ca_path, __global float* peaks, int runs)
{
    int2 id = global_id2();
    int2 size = image_size(ca_path);
    int x0 = id.x * VLGR_TEXEL_LANES;
    if (x0 >= size.x || id.y >= size.y) {
        return;
    }
    int count = min(VLGR_TEXEL_LANES, size.x - x0);
    float peak = 0.0f;
    for (int i = 0; i < count; ++i) {
        float4 c = read_image(ca_path, make_int2(x0 + i, id.y));
        peak = fmax(peak, c.x * 1.1f + c.y * 0.8f + c.z * 1.1f);
    }
    peaks[id.y * runs + id.x] = peak;
}
