/* The edge map's derivative: luma differences across a 3 x 3 neighbourhood at a sampling
   distance, damped for bright pixels. */
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/line_tile.h"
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

/* A source texel from the block's tile at (ox, oy), tw x th, or from the image outside it. */
VLGR_FUNC float4 edges_texel(__local const float4* tile, int ox, int oy, int tw, int th,
    __read_only image2d_t source, int i, int j)
{
    int ti = i - ox;
    int tj = j - oy;
    return ti >= 0 && ti < tw && tj >= 0 && tj < th ? tile[tj * tw + ti] : read_image(source, make_int2(i, j));
}

/* Luma of the sampler's linear read at the taps of (u, v), its texels taken from the tile. */
VLGR_FUNC float edges_luma(__local const float4* tile, int ox, int oy, int tw, int th,
    __read_only image2d_t source, EdgesTaps x, EdgesTaps y)
{
    float4 top = mix(edges_texel(tile, ox, oy, tw, th, source, x.i0, y.i0),
        edges_texel(tile, ox, oy, tw, th, source, x.i1, y.i0), x.a);
    float4 bottom = mix(edges_texel(tile, ox, oy, tw, th, source, x.i0, y.i1),
        edges_texel(tile, ox, oy, tw, th, source, x.i1, y.i1), x.a);
    return lum(to_float3(mix(top, bottom, y.a)));
}

/* edges_luma with both rows of texels in the tile (pointers to its texel 0 of each row). */
VLGR_FUNC float edges_luma_rows(__local const float4* top_row, __local const float4* bottom_row, EdgesTaps x, float a)
{
    float4 top = mix(top_row[x.i0], top_row[x.i1], x.a);
    float4 bottom = mix(bottom_row[x.i0], bottom_row[x.i1], x.a);
    return lum(to_float3(mix(top, bottom, a)));
}

/* Whether both texels of the taps lie in the n texels from o. */
VLGR_FUNC bool edges_inside(EdgesTaps t, int o, int n)
{
    return t.i0 >= o && t.i1 >= o && t.i0 < o + n && t.i1 < o + n;
}

/* Blocks up to this many items a side share the taps of their columns and rows. */
#define VLGR_EDGES_SHARED_TAPS 64

VLGR_FUNC float edges_level(float v) { return clamp(clamp(v, 0.0f, 1.0f) * 3.0f, 0.0f, 1.0f); }

__kernel void kernel_derivative_edges(__read_only image2d_t source, __write_only image2d_t destination,
    float radius, float edgeStrength)
{
    VLGR_SHARED float4 tile[VLGR_LINE_TILE_TEXELS];
    VLGR_SHARED EdgesTaps column_taps[3 * VLGR_EDGES_SHARED_TAPS];
    VLGR_SHARED EdgesTaps row_taps[3 * VLGR_EDGES_SHARED_TAPS];
    Texel2d texel = get_texel2d(destination);
    int2 source_size = image_size(source);
    float dx = radius / (float)source_size.x;
    float dy = radius / (float)source_size.y;
    /* The block reads the source under its reads once into a shared tile: from the first taps of
       its first texel to the last taps of its last one, out to the edge where a read there is
       mirrored back; a read outside the tile goes to the image. */
    int2 block = local_size2();
    int2 item = local_id2();
    int2 group = group_id2();
    int2 first = make_int2(group.x * block.x, group.y * block.y);
    int2 last = make_int2(max(min(first.x + block.x, texel.size.x) - 1, first.x),
        max(min(first.y + block.y, texel.size.y) - 1, first.y));
    float2 low = make_float2(vlgr_edge_ratio(first.x, texel.size.x) - dx, vlgr_edge_ratio(first.y, texel.size.y) - dy);
    float2 high = make_float2(vlgr_edge_ratio(last.x, texel.size.x) + dx, vlgr_edge_ratio(last.y, texel.size.y) + dy);
    EdgesTaps left = edges_taps(low.x, source_size.x);
    EdgesTaps right = edges_taps(high.x, source_size.x);
    EdgesTaps top = edges_taps(low.y, source_size.y);
    EdgesTaps bottom = edges_taps(high.y, source_size.y);
    int ox = low.x < 0.0f ? 0 : min(left.i0, right.i0);
    int oy = low.y < 0.0f ? 0 : min(top.i0, bottom.i0);
    int tw = (high.x > 1.0f ? source_size.x - 1 : max(left.i1, right.i1)) + 1 - ox;
    int th = (high.y > 1.0f ? source_size.y - 1 : max(top.i1, bottom.i1)) + 1 - oy;
    /* Every item reaches the barrier, as in kernel_convolve2_line. */
    if (tw <= 0 || th <= 0 || tw > VLGR_LINE_TILE_TEXELS || tw * th > VLGR_LINE_TILE_TEXELS) {
        tw = 0;
        th = 0;
    }
    for (int ty = item.y; ty < th; ty += block.y) {
        for (int tx = item.x; tx < tw; tx += block.x) {
            tile[ty * tw + tx] = read_image(source, make_int2(ox + tx, oy + ty));
        }
    }
    /* The taps depend on the column or the row alone: the block's first row and column work
       them out once for all its items. */
    float2 c = get_texel_coords(texel);
    bool shared_taps = block.x <= VLGR_EDGES_SHARED_TAPS && block.y <= VLGR_EDGES_SHARED_TAPS;
    if (shared_taps && item.y == 0) {
        column_taps[item.x * 3] = edges_taps(c.x - dx, source_size.x);
        column_taps[item.x * 3 + 1] = edges_taps(c.x, source_size.x);
        column_taps[item.x * 3 + 2] = edges_taps(c.x + dx, source_size.x);
    }
    if (shared_taps && item.x == 0) {
        row_taps[item.y * 3] = edges_taps(c.y - dy, source_size.y);
        row_taps[item.y * 3 + 1] = edges_taps(c.y, source_size.y);
        row_taps[item.y * 3 + 2] = edges_taps(c.y + dy, source_size.y);
    }
    block_barrier();
    if (!get_texel_boundary(texel)) {
        return;
    }
    EdgesTaps xm;
    EdgesTaps x0;
    EdgesTaps xp;
    EdgesTaps ym;
    EdgesTaps y0;
    EdgesTaps yp;
    if (shared_taps) {
        xm = column_taps[item.x * 3];
        x0 = column_taps[item.x * 3 + 1];
        xp = column_taps[item.x * 3 + 2];
        ym = row_taps[item.y * 3];
        y0 = row_taps[item.y * 3 + 1];
        yp = row_taps[item.y * 3 + 2];
    } else {
        xm = edges_taps(c.x - dx, source_size.x);
        x0 = edges_taps(c.x, source_size.x);
        xp = edges_taps(c.x + dx, source_size.x);
        ym = edges_taps(c.y - dy, source_size.y);
        y0 = edges_taps(c.y, source_size.y);
        yp = edges_taps(c.y + dy, source_size.y);
    }
    float l_mm;
    float l_0m;
    float l_pm;
    float l_m0;
    float l_p0;
    float l_mp;
    float l_0p;
    float l_pp;
    if (tw > 0 && edges_inside(xm, ox, tw) && edges_inside(x0, ox, tw) && edges_inside(xp, ox, tw)
        && edges_inside(ym, oy, th) && edges_inside(y0, oy, th) && edges_inside(yp, oy, th)) {
        __local const float4* t_m = tile + (ym.i0 - oy) * tw - ox;
        __local const float4* b_m = tile + (ym.i1 - oy) * tw - ox;
        __local const float4* t_0 = tile + (y0.i0 - oy) * tw - ox;
        __local const float4* b_0 = tile + (y0.i1 - oy) * tw - ox;
        __local const float4* t_p = tile + (yp.i0 - oy) * tw - ox;
        __local const float4* b_p = tile + (yp.i1 - oy) * tw - ox;
        l_mm = edges_luma_rows(t_m, b_m, xm, ym.a);
        l_0m = edges_luma_rows(t_m, b_m, x0, ym.a);
        l_pm = edges_luma_rows(t_m, b_m, xp, ym.a);
        l_m0 = edges_luma_rows(t_0, b_0, xm, y0.a);
        l_p0 = edges_luma_rows(t_0, b_0, xp, y0.a);
        l_mp = edges_luma_rows(t_p, b_p, xm, yp.a);
        l_0p = edges_luma_rows(t_p, b_p, x0, yp.a);
        l_pp = edges_luma_rows(t_p, b_p, xp, yp.a);
    } else {
        l_mm = edges_luma(tile, ox, oy, tw, th, source, xm, ym);
        l_0m = edges_luma(tile, ox, oy, tw, th, source, x0, ym);
        l_pm = edges_luma(tile, ox, oy, tw, th, source, xp, ym);
        l_m0 = edges_luma(tile, ox, oy, tw, th, source, xm, y0);
        l_p0 = edges_luma(tile, ox, oy, tw, th, source, xp, y0);
        l_mp = edges_luma(tile, ox, oy, tw, th, source, xm, yp);
        l_0p = edges_luma(tile, ox, oy, tw, th, source, x0, yp);
        l_pp = edges_luma(tile, ox, oy, tw, th, source, xp, yp);
    }
    float vd = (l_mp + l_0p + l_pp) - (l_mm + l_0m + l_pm);
    float hd = (l_pm + l_p0 + l_pp) - (l_mm + l_m0 + l_mp);

    /* The texel's own colour, from the tile when it holds it. */
    int cx = texel.gid.x - ox;
    int cy = texel.gid.y - oy;
    bool own_in_tile = source_size.x == texel.size.x && source_size.y == texel.size.y && cx >= 0 && cx < tw
        && cy >= 0 && cy < th;
    float4 own = own_in_tile ? tile[cy * tw + cx] : sampled_color(source, texel.size, texel.gid);
    float l = lum(to_float3(own));
    float m = clamp(exp(1.0f - l * l), 0.0f, 1.0f);
    float x = hd * hd * edgeStrength * m;
    float y = vd * vd * edgeStrength * m;
    float z = x * y;
    float o = z;
    if (z > 0.02f) {
        z = 1.0f;
    }
    write_image(destination, texel.gid, make_float4(edges_level(x), edges_level(y), edges_level(z), edges_level(o)));
}
