/* Colours of a run of texels, one texel per lane of a float16 in each channel
   (framework/shaders/shared/texel_lanes.h), and the per-texel arithmetic the colour passes do
   on them. */
#ifndef VLGR_COLOR_LANES_H
#define VLGR_COLOR_LANES_H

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

/* e^x per lane, for x <= 0: 2^n e^r with n the nearest integer to x / ln 2 (x at least -126 ln 2),
   r = x - n ln 2 in two parts so it keeps its bits, and the Taylor polynomial of e^r on
   |r| <= ln 2 / 2 (relative error within a few 1e-8). Written out because the device runs the
   library's exp on one lane at a time. */
VLGR_FUNC float16 lanes_exp(float16 x)
{
    x = max(x, vlgr_splat_float16(-87.33f));
    float16 n = floor(x * 1.44269504f + 0.5f);
    float16 r = (x - n * 0.693145752f) - n * 1.42860677e-6f;
    float16 p = 1.0f + r * (1.0f + r * (0.5f + r * (1.0f / 6.0f + r * (1.0f / 24.0f
        + r * (1.0f / 120.0f + r * (1.0f / 720.0f + r * (1.0f / 5040.0f)))))));
    /* n + 1.5 2^23 holds n in its low mantissa bits; moved into the exponent they scale p. */
    uint16 bits = as_uint16(n + 12582912.0f) - 0x4b400000u;
    return p * as_float16((bits + 127u) << 23);
}

VLGR_FUNC float16 lanes_dot(Float3Lanes a, float3 w) { return a.x * w.x + a.y * w.y + a.z * w.z; }

/* The product of a 3 x 3 matrix, given by its rows, with each texel's colour. */
VLGR_FUNC Float3Lanes lanes_transform(float3 r0, float3 r1, float3 r2, Float3Lanes c)
{
    return make_float3_lanes(lanes_dot(c, r0), lanes_dot(c, r1), lanes_dot(c, r2));
}

#endif
