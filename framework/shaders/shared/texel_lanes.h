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

/* M(index, hex digit, quarter, component) for each of the sixteen lanes: the reads and writes of
   a run are written out lane by lane, so that its texels go into and out of the lanes without
   passing through arrays in memory (on the CPU device that round trip costs a lanes kernel about
   a third of a copy pass). */
#define VLGR_EACH_LANE(M)                                                                          \
    M(0, 0, q0, x) M(1, 1, q0, y) M(2, 2, q0, z) M(3, 3, q0, w) M(4, 4, q1, x) M(5, 5, q1, y)      \
    M(6, 6, q1, z) M(7, 7, q1, w) M(8, 8, q2, x) M(9, 9, q2, y) M(10, a, q2, z) M(11, b, q2, w)    \
    M(12, c, q3, x) M(13, d, q3, y) M(14, e, q3, z) M(15, f, q3, w)

#ifdef __CUDACC__
#define VLGR_LANE(v, hex, quarter, component) ((v).quarter.component)
#else
#define VLGR_LANE(v, hex, quarter, component) ((v).s##hex)
#endif

/* Integer reads clamp to the image's edge, so lanes past a short run's end repeat its last texel. */
#define VLGR_READ_LANE(i, hex, quarter, component) float4 texel_##hex = read_image(source, make_int2(x + i, run.y));

#define VLGR_LANES_OF(c)                                                                           \
    make_float16_quarters(make_float4(texel_0.c, texel_1.c, texel_2.c, texel_3.c),                 \
        make_float4(texel_4.c, texel_5.c, texel_6.c, texel_7.c),                                   \
        make_float4(texel_8.c, texel_9.c, texel_a.c, texel_b.c),                                   \
        make_float4(texel_c.c, texel_d.c, texel_e.c, texel_f.c))

#define VLGR_WRITE_LANE(i, hex, quarter, component)                                                \
    write_image(destination, make_int2(x + i, run.y),                                              \
        make_float4(VLGR_LANE(lanes.r, hex, quarter, component), VLGR_LANE(lanes.g, hex, quarter, component), \
            VLGR_LANE(lanes.b, hex, quarter, component), VLGR_LANE(lanes.a, hex, quarter, component)));

#define VLGR_WRITE_SHORT_LANE(i, hex, quarter, component)                                          \
    if (i < run.count) {                                                                           \
        VLGR_WRITE_LANE(i, hex, quarter, component)                                                \
    }

/* A source of another size than the run's image, sampled as sampled_color does texel by texel. */
VLGR_FUNC TexelLanes read_texel_lanes_sampled(__read_only image2d_t source, TexelRun run)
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

/* The run's texels as sampled_color gives them; lanes past the row's end repeat its last texel,
   so that they hold a colour like the others and are never written. */
VLGR_FUNC TexelLanes read_texel_lanes(__read_only image2d_t source, TexelRun run)
{
    int2 size = image_size(source);
    if (size.x != run.size.x || size.y != run.size.y) {
        return read_texel_lanes_sampled(source, run);
    }
    int x = run.x0;
    VLGR_EACH_LANE(VLGR_READ_LANE)
    TexelLanes lanes;
    lanes.r = VLGR_LANES_OF(x);
    lanes.g = VLGR_LANES_OF(y);
    lanes.b = VLGR_LANES_OF(z);
    lanes.a = VLGR_LANES_OF(w);
    return lanes;
}

VLGR_FUNC void write_texel_lanes(__write_only image2d_t destination, TexelRun run, TexelLanes lanes)
{
    int x = run.x0;
    if (run.count == VLGR_TEXEL_LANES) {
        VLGR_EACH_LANE(VLGR_WRITE_LANE)
    } else {
        VLGR_EACH_LANE(VLGR_WRITE_SHORT_LANE)
    }
}

#undef VLGR_READ_LANE
#undef VLGR_LANES_OF
#undef VLGR_WRITE_LANE
#undef VLGR_WRITE_SHORT_LANE

#endif
