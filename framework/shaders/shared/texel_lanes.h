/* A run of sixteen neighbouring texels of a row in one work item, one texel per lane of each
   channel's float16: a formula the same for every texel then runs at the device's vector rate
   (a scalar work item is computed one value at a time on a CPU device). The launch has one item
   per run (kernels/texel_lanes.h), so the last run of a row is short when the width is not a
   multiple of sixteen. */
#ifndef VLGR_TEXEL_LANES_H
#define VLGR_TEXEL_LANES_H

#include "gpu/kernels/texel.h"

#define VLGR_TEXEL_LANES 16

typedef struct {
    int2 size; /* the destination's */
    int x0;
    int y;
    int count; /* texels of the run inside the row */
} TexelRun;

typedef struct {
    float16 r;
    float16 g;
    float16 b;
    float16 a;
} TexelLanes;

VLGR_FUNC TexelRun get_texel_run(__write_only image2d_t destination)
{
    TexelRun run;
    run.size = image_size(destination);
    run.x0 = (int)get_global_id(0) * VLGR_TEXEL_LANES;
    run.y = (int)get_global_id(1);
    run.count = min(VLGR_TEXEL_LANES, run.size.x - run.x0);
    return run;
}

/* False for items of the rounded-up launch grid past the image. */
VLGR_FUNC bool texel_run_inside(TexelRun run) { return run.x0 < run.size.x && run.y < run.size.y; }

/* The run's texels as sampled_color gives them; lanes past the row's end repeat its last texel,
   so that they hold a colour like the others and are never written. */
VLGR_FUNC TexelLanes read_texel_lanes(__read_only image2d_t source, TexelRun run)
{
    float r[VLGR_TEXEL_LANES];
    float g[VLGR_TEXEL_LANES];
    float b[VLGR_TEXEL_LANES];
    float a[VLGR_TEXEL_LANES];
    for (int i = 0; i < VLGR_TEXEL_LANES; ++i) {
        float4 c = sampled_color(source, run.size, make_int2(run.x0 + min(i, run.count - 1), run.y));
        r[i] = c.x;
        g[i] = c.y;
        b[i] = c.z;
        a[i] = c.w;
    }
    TexelLanes lanes;
    lanes.r = vlgr_load_float16(r);
    lanes.g = vlgr_load_float16(g);
    lanes.b = vlgr_load_float16(b);
    lanes.a = vlgr_load_float16(a);
    return lanes;
}

VLGR_FUNC void write_texel_lanes(__write_only image2d_t destination, TexelRun run, TexelLanes lanes)
{
    float r[VLGR_TEXEL_LANES];
    float g[VLGR_TEXEL_LANES];
    float b[VLGR_TEXEL_LANES];
    float a[VLGR_TEXEL_LANES];
    vlgr_store_float16(lanes.r, r);
    vlgr_store_float16(lanes.g, g);
    vlgr_store_float16(lanes.b, b);
    vlgr_store_float16(lanes.a, a);
    for (int i = 0; i < run.count; ++i) {
        write_image(destination, make_int2(run.x0 + i, run.y), make_float4(r[i], g[i], b[i], a[i]));
    }
}

#endif
