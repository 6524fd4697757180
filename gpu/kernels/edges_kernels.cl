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

VLGR_FUNC float edges_level(float v) { return clamp(clamp(v, 0.0f, 1.0f) * 3.0f, 0.0f, 1.0f); }

__kernel void kernel_derivative_edges(__read_only image2d_t source, __write_only image2d_t destination,
    float radius, float edgeStrength)
{
    VLGR_SHARED float4 tile[VLGR_LINE_TILE_TEXELS];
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
    block_barrier();
    if (!get_texel_boundary(texel)) {
        return;
    }
    float2 c = get_texel_coords(texel);
    EdgesTaps xm = edges_taps(c.x - dx, source_size.x);
    EdgesTaps x0 = edges_taps(c.x, source_size.x);
    EdgesTaps xp = edges_taps(c.x + dx, source_size.x);
    EdgesTaps ym = edges_taps(c.y - dy, source_size.y);
    EdgesTaps y0 = edges_taps(c.y, source_size.y);
    EdgesTaps yp = edges_taps(c.y + dy, source_size.y);
    float l_mm = edges_luma(tile, ox, oy, tw, th, source, xm, ym);
    float l_0m = edges_luma(tile, ox, oy, tw, th, source, x0, ym);
    float l_pm = edges_luma(tile, ox, oy, tw, th, source, xp, ym);
    float l_m0 = edges_luma(tile, ox, oy, tw, th, source, xm, y0);
    float l_p0 = edges_luma(tile, ox, oy, tw, th, source, xp, y0);
    float l_mp = edges_luma(tile, ox, oy, tw, th, source, xm, yp);
    float l_0p = edges_luma(tile, ox, oy, tw, th, source, x0, yp);
    float l_pp = edges_luma(tile, ox, oy, tw, th, source, xp, yp);
    float vd = (l_mp + l_0p + l_pp) - (l_mm + l_0m + l_pm);
    float hd = (l_pm + l_p0 + l_pp) - (l_mm + l_m0 + l_mp);

    float l = lum(to_float3(sampled_color(source, texel.size, texel.gid)));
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
