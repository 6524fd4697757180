/* read_texel_lanes and write_texel_lanes (texel_lanes.h) written out lane by lane: a run's
   texels go into and out of the lanes without passing through arrays in memory, which costs a
   lanes kernel on the CPU device about a third of a copy pass. Runs that end short of sixteen
   texels, and sources of another size than the run's image, take the array forms. */
#ifndef VLGR_TEXEL_LANES_UNROLLED_H
#define VLGR_TEXEL_LANES_UNROLLED_H

#include "framework/shaders/shared/texel_lanes.h"

/* M(index, hex digit, quarter, component) for each of the sixteen lanes. */
#define VLGR_EACH_LANE(M)                                                                          \
    M(0, 0, q0, x) M(1, 1, q0, y) M(2, 2, q0, z) M(3, 3, q0, w) M(4, 4, q1, x) M(5, 5, q1, y)      \
    M(6, 6, q1, z) M(7, 7, q1, w) M(8, 8, q2, x) M(9, 9, q2, y) M(10, a, q2, z) M(11, b, q2, w)    \
    M(12, c, q3, x) M(13, d, q3, y) M(14, e, q3, z) M(15, f, q3, w)

#ifdef __CUDACC__
#define VLGR_LANE(v, hex, quarter, component) ((v).quarter.component)
#else
#define VLGR_LANE(v, hex, quarter, component) ((v).s##hex)
#endif

#define VLGR_READ_LANE(i, hex, quarter, component)                                                 \
    float4 texel_##hex = read_image(source, make_int2(run.x0 + min(i, run.count - 1), run.y));

#define VLGR_WRITE_LANE(i, hex, quarter, component)                                                \
    write_image(destination, make_int2(run.x0 + i, run.y),                                         \
        make_float4(VLGR_LANE(lanes.r, hex, quarter, component), VLGR_LANE(lanes.g, hex, quarter, component), \
            VLGR_LANE(lanes.b, hex, quarter, component), VLGR_LANE(lanes.a, hex, quarter, component)));

#define VLGR_LANES_OF(c)                                                                           \
    make_float16_quarters(make_float4(texel_0.c, texel_1.c, texel_2.c, texel_3.c),                 \
        make_float4(texel_4.c, texel_5.c, texel_6.c, texel_7.c),                                   \
        make_float4(texel_8.c, texel_9.c, texel_a.c, texel_b.c),                                   \
        make_float4(texel_c.c, texel_d.c, texel_e.c, texel_f.c))

VLGR_FUNC TexelLanes read_texel_lanes_unrolled(__read_only image2d_t source, TexelRun run)
{
    int2 size = image_size(source);
    if (size.x != run.size.x || size.y != run.size.y) {
        return read_texel_lanes(source, run);
    }
    VLGR_EACH_LANE(VLGR_READ_LANE)
    TexelLanes lanes;
    lanes.r = VLGR_LANES_OF(x);
    lanes.g = VLGR_LANES_OF(y);
    lanes.b = VLGR_LANES_OF(z);
    lanes.a = VLGR_LANES_OF(w);
    return lanes;
}

VLGR_FUNC void write_texel_lanes_unrolled(__write_only image2d_t destination, TexelRun run, TexelLanes lanes)
{
    if (run.count < VLGR_TEXEL_LANES) {
        write_texel_lanes(destination, run, lanes);
        return;
    }
    VLGR_EACH_LANE(VLGR_WRITE_LANE)
}

#undef VLGR_READ_LANE
#undef VLGR_WRITE_LANE
#undef VLGR_LANES_OF

#endif
