/* A run's texels (framework/shaders/shared/texel_lanes.h) as sampled_color gives them, from a
   texture of any size: the texels themselves where it has the run's size, else each texel mixes
   its four taps as tex2D_bilinear does (the same reads, clamped at the edge, and the same mixes
   in the same order), and a texel whose taps are those of the texel before, or one texel
   further, reuses the reads it shares with it, so a run on an enlarged copy reads its two rows
   about once instead of four reads a texel. */
#ifndef VLGR_SAMPLED_LANES_H
#define VLGR_SAMPLED_LANES_H

#include "framework/shaders/shared/texel_lanes.h"
#include "gpu/kernels/texel.h"

VLGR_FUNC TexelLanes read_sampled_lanes(__read_only image2d_t source, TexelRun run)
{
    int2 size = image_size(source);
    if (size.x == run.size.x && size.y == run.size.y) {
        return read_texel_lanes(source, run);
    }
    /* Each step its own statement, as in tex2D_bilinear, so that no product is contracted with
       the shift where the per-texel read does not contract it. */
    float y = vlgr_edge_ratio(run.y, run.size.y) * (float)(size.y - 1);
    float py = y - 0.1f;
    float fj = floor(py);
    float fy = py - fj;
    int j = (int)fj;
    float r[VLGR_TEXEL_LANES];
    float g[VLGR_TEXEL_LANES];
    float b[VLGR_TEXEL_LANES];
    float a[VLGR_TEXEL_LANES];
    /* The taps i and i + 1 of the rows j (t0, t1) and j + 1 (b0, b1). Taps start at -1 (the
       shift), so i starts where neither i nor i + 1 is a tap and the first texel reads all four. */
    int i = -3;
    float4 t0 = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    float4 t1 = t0;
    float4 b0 = t0;
    float4 b1 = t0;
    for (int lane = 0; lane < VLGR_TEXEL_LANES; ++lane) {
        float x = vlgr_edge_ratio(run.x0 + min(lane, run.count - 1), run.size.x) * (float)(size.x - 1);
        float px = x - 0.1f;
        float fi = floor(px);
        float fx = px - fi;
        int tap = (int)fi;
        if (tap == i + 1) {
            t0 = t1;
            b0 = b1;
            t1 = read_image(source, make_int2(tap + 1, j));
            b1 = read_image(source, make_int2(tap + 1, j + 1));
        } else if (tap != i) {
            t0 = read_image(source, make_int2(tap, j));
            t1 = read_image(source, make_int2(tap + 1, j));
            b0 = read_image(source, make_int2(tap, j + 1));
            b1 = read_image(source, make_int2(tap + 1, j + 1));
        }
        i = tap;
        float4 top = mix(t0, t1, fx);
        float4 bottom = mix(b0, b1, fx);
        float4 c = mix(top, bottom, fy);
        r[lane] = c.x;
        g[lane] = c.y;
        b[lane] = c.z;
        a[lane] = c.w;
    }
    TexelLanes lanes;
    lanes.r = vlgr_load_float16(r);
    lanes.g = vlgr_load_float16(g);
    lanes.b = vlgr_load_float16(b);
    lanes.a = vlgr_load_float16(a);
    return lanes;
}

#endif
