/* Colours of a run of texels, one texel per lane of a float16 in each channel
   (framework/shaders/shared/texel_lanes.h), and the per-texel arithmetic the colour passes do
   on them. */
#ifndef VLGR_COLOR_LANES_H
#define VLGR_COLOR_LANES_H

#include "gpu/kernels/lanes_math.h"

typedef struct {
    float16 x;
    float16 y;
    float16 z;
} Float3Lanes;

VLGR_FUNC Float3Lanes make_float3_lanes(float16 x, float16 y, float16 z)
{
    Float3Lanes c;
    c.x = x;
    c.y = y;
    c.z = z;
    return c;
}

VLGR_FUNC Float3Lanes splat_float3_lanes(float3 c)
{
    return make_float3_lanes(vlgr_splat_float16(c.x), vlgr_splat_float16(c.y), vlgr_splat_float16(c.z));
}

VLGR_FUNC Float3Lanes lanes_add(Float3Lanes a, Float3Lanes b)
{
    return make_float3_lanes(a.x + b.x, a.y + b.y, a.z + b.z);
}

VLGR_FUNC Float3Lanes lanes_scale(Float3Lanes a, float16 s) { return make_float3_lanes(a.x * s, a.y * s, a.z * s); }

VLGR_FUNC Float3Lanes lanes_scale(Float3Lanes a, float s) { return make_float3_lanes(a.x * s, a.y * s, a.z * s); }

/* Each texel's colour moved from its grey l by k: l + (c - l) k. */
VLGR_FUNC Float3Lanes lanes_from_grey(Float3Lanes c, float16 l, float16 k)
{
    return make_float3_lanes(l + (c.x - l) * k, l + (c.y - l) * k, l + (c.z - l) * k);
}

/* mix() per channel by one weight per texel. */
VLGR_FUNC Float3Lanes lanes_mix(Float3Lanes a, Float3Lanes b, float16 t)
{
    return make_float3_lanes(mix(a.x, b.x, t), mix(a.y, b.y, t), mix(a.z, b.z, t));
}

/* mix() per channel by a weight per channel and texel. */
VLGR_FUNC Float3Lanes lanes_mix(Float3Lanes a, Float3Lanes b, Float3Lanes t)
{
    return make_float3_lanes(mix(a.x, b.x, t.x), mix(a.y, b.y, t.y), mix(a.z, b.z, t.z));
}

VLGR_FUNC Float3Lanes lanes_clamp(Float3Lanes a, float lo, float hi)
{
    return make_float3_lanes(clamp(a.x, lo, hi), clamp(a.y, lo, hi), clamp(a.z, lo, hi));
}

VLGR_FUNC float16 lanes_dot(Float3Lanes a, float3 w) { return a.x * w.x + a.y * w.y + a.z * w.z; }

/* The product of a 3 x 3 matrix, given by its rows, with each texel's colour. */
VLGR_FUNC Float3Lanes lanes_transform(float3 r0, float3 r1, float3 r2, Float3Lanes c)
{
    return make_float3_lanes(lanes_dot(c, r0), lanes_dot(c, r1), lanes_dot(c, r2));
}

#endif
