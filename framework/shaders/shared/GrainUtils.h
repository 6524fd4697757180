/* Device grain library: the hashed random numbers, gradient noises, coordinate rotation and
   tonal blending of the two grain kernels.

   Each noise exists in two forms that compute the same values: the plain functions below, one
   value per call, and the lane forms at the end, which evaluate the corners of four noises as
   the sixteen lanes of one vector. The device runs vector arithmetic about twenty times faster
   than scalar code, so the kernels use the lane forms. */
#ifndef VLGR_GRAIN_UTILS_H
#define VLGR_GRAIN_UTILS_H

#include "gpu/kernels/blend.h"
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/hash_utils.h"

/* x - floor(x): the built-in fract of OpenCL C also returns floor(x) through a pointer. */
VLGR_FUNC float grain_fract(float x) { return x - floor(x); }
VLGR_FUNC float2 grain_fract(float2 x) { return x - floor(x); }
VLGR_FUNC float3 grain_fract(float3 x) { return x - floor(x); }
VLGR_FUNC float4 grain_fract(float4 x) { return x - floor(x); }
VLGR_FUNC float8 grain_fract(float8 x) { return x - floor(x); }
VLGR_FUNC float16 grain_fract(float16 x) { return x - floor(x); }

VLGR_FUNC float grain_step(float edge, float x) { return x < edge ? 0.0f : 1.0f; }

VLGR_FUNC float grain_luma(float3 rgb) { return dot(rgb, kIMP_Y_YUV_factor); }

/* 23 random mantissa bits under the exponent of 1.0: a float in [1, 2), less one. */
VLGR_FUNC float grain_unit_of_bits(uint bits)
{
    return as_float((bits & 0x007FFFFFu) | 0x3F800000u) - 1.0f;
}

/* In [0, 1), from the bits of the four components. The lanes form hashes y, z and w at once;
   x enters the last hash unhashed, as in hash(uint4). */
VLGR_FUNC float random(float4 v)
{
    uint4 h = hash_lanes(as_uint4(v));
    return grain_unit_of_bits(hash(as_uint4(v).x ^ h.y ^ h.z ^ h.w));
}

VLGR_FUNC float4 grad4(float j, float4 ip)
{
    float4 p;
    p.x = floor(grain_fract(j * ip.x) * 7.0f) * ip.z - 1.0f;
    p.y = floor(grain_fract(j * ip.y) * 7.0f) * ip.z - 1.0f;
    p.z = floor(grain_fract(j * ip.z) * 7.0f) * ip.z - 1.0f;
    p.w = 1.5f - (fabs(p.x) + fabs(p.y) + fabs(p.z));
    return p;
}

VLGR_FUNC float4 snoise(float t, float4 v)
{
    float r = random(v);
    float4 rr = make_float4(r, r, r, r);
    float4 tt = make_float4(t, t, t, t);
    float s = random(mix(rr, tt, tt * v));
    return grad4(0.5f, make_float4(s, s, s, s));
}

/* The dot product written out, in the order the lane form uses. */
VLGR_FUNC float4 rnm(float2 tc, float timer)
{
    float n = sin((tc.x + timer) * 12.9898f + (tc.y + timer) * 78.233f) * 43758.5453f;
    return make_float4(grain_fract(n) * 2.0f - 1.0f, grain_fract(n * 1.2154f) * 2.0f - 1.0f,
        grain_fract(n * 1.3453f) * 2.0f - 1.0f, grain_fract(n * 1.3647f) * 2.0f - 1.0f);
}

VLGR_FUNC float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
VLGR_FUNC float4 fade(float4 t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

/* The gradient noise of the corner (a, b, c) of the cell. */
VLGR_FUNC float grain_corner(float3 pi, float3 pf, float a, float b, float c, float timer, float unit)
{
    float perm = rnm(make_float2(pi.x + a * unit, pi.y + b * unit), timer).w;
    float4 g = rnm(make_float2(perm, pi.z + c * unit), timer) * 4.0f - 1.0f;
    return dot(make_float3(g.x, g.y, g.z), pf - make_float3(a, b, c));
}

VLGR_FUNC float pnoise3D(float3 p, float timer, float unit)
{
    float half_unit = unit / 2.0f;
    float3 pi = floor(p) * unit + make_float3(half_unit, half_unit, half_unit);
    float3 pf = grain_fract(p);
    float4 lo = make_float4(grain_corner(pi, pf, 0.0f, 0.0f, 0.0f, timer, unit),
        grain_corner(pi, pf, 0.0f, 0.0f, 1.0f, timer, unit),
        grain_corner(pi, pf, 0.0f, 1.0f, 0.0f, timer, unit),
        grain_corner(pi, pf, 0.0f, 1.0f, 1.0f, timer, unit));
    float4 hi = make_float4(grain_corner(pi, pf, 1.0f, 0.0f, 0.0f, timer, unit),
        grain_corner(pi, pf, 1.0f, 0.0f, 1.0f, timer, unit),
        grain_corner(pi, pf, 1.0f, 1.0f, 0.0f, timer, unit),
        grain_corner(pi, pf, 1.0f, 1.0f, 1.0f, timer, unit));
    float4 x = mix(lo, hi, fade(pf.x));
    float2 y = mix(make_float2(x.x, x.y), make_float2(x.z, x.w), fade(pf.y));
    return mix(y.x, y.y, fade(pf.z));
}

VLGR_FUNC float2 coord_rot(float2 tc, float angle, float width, float height)
{
    float aspect = width / height;
    float s = sin(angle);
    float c = cos(angle);
    float u = 2.0f * tc.x - 1.0f;
    float v = 2.0f * tc.y - 1.0f;
    float x = u * aspect * c - v * s;
    float y = v * c + u * aspect * s;
    return make_float2(x / aspect * 0.5f + 0.5f, y * 0.5f + 0.5f);
}

VLGR_FUNC float get_grain_opacity(float luma, float mu)
{
    float d = (luma - mu) / 0.2f;
    return exp(-0.5f * d * d);
}

/* Multiply where the base is at most 0.5, screen above. */
VLGR_FUNC float blendOverlay(float base, float blend)
{
    return clamp(mix(1.0f - 2.0f * (1.0f - base) * (1.0f - blend), 2.0f * base * blend,
                     grain_step(base, 0.5f)),
        0.0f, 1.0f);
}
VLGR_FUNC float3 blendOverlay(float3 base, float3 blend)
{
    return make_float3(blendOverlay(base.x, blend.x), blendOverlay(base.y, blend.y),
        blendOverlay(base.z, blend.z));
}

/* The three tonal zones of the grain over one colour, followed by the half-opaque composite
   over the input. */
VLGR_FUNC float4 grain_blend(float4 in, float3 grain, float amount, float shadows, float midtones,
    float highlights, float highlight_mask)
{
    float luma = grain_luma(to_float3(in));
    float so = get_grain_opacity(luma, 0.0f);
    float mo = get_grain_opacity(luma, 0.5f);
    float ho = get_grain_opacity(luma, 1.0f) * highlight_mask;
    float3 rgb = to_float3(in);
    rgb = mix(rgb, blendOverlay(pow(rgb, make_float3(0.8f, 0.8f, 0.8f)), grain), shadows * amount * so * 2.0f);
    rgb = mix(rgb, blendOverlay(rgb, grain), midtones * amount * mo);
    rgb = mix(rgb, blendOverlay(rgb - make_float3(0.2f, 0.2f, 0.2f), grain), highlights * amount * ho * 2.0f);
    return blend_normal(in, to_float4(rgb, 0.5f));
}

/* ---- Fast forms. */

/* snoise(t, (x, t, z, t)), the generator's seed. random(v) hashes v.x ^ hash(v.y) ^ hash(v.z)
   ^ hash(v.w); the two equal components cancel in that xor, in both calls of snoise, so each
   random hashes two words instead of four. */
VLGR_FUNC float4 snoise_xz(float t, float x, float z)
{
    float r = grain_unit_of_bits(hash(as_uint(x) ^ hash(as_uint(z))));
    float s = grain_unit_of_bits(hash(as_uint(mix(r, t, t * x)) ^ hash(as_uint(mix(r, t, t * z)))));
    return grad4(0.5f, make_float4(s, s, s, s));
}

/* coord_rot with the fast sine, its sine and cosine as the two lanes of one call (the cosine as
   the sine a quarter turn on; the grain benchmark measures both against the exact functions). */
VLGR_FUNC float2 coord_rot_fast(float2 tc, float angle, float width, float height)
{
    float aspect = width / height;
    float2 sc = native_sin(make_float2(angle, angle + 1.57079637f));
    float s = sc.x;
    float c = sc.y;
    float u = 2.0f * tc.x - 1.0f;
    float v = 2.0f * tc.y - 1.0f;
    float x = u * aspect * c - v * s;
    float y = v * c + u * aspect * s;
    return make_float2(x / aspect * 0.5f + 0.5f, y * 0.5f + 0.5f);
}

/* ---- Lane forms. */

/* The sine term of rnm for sixteen coordinates at once, sin(dot(tc + timer, (12.9898, 78.233))),
   with the fast sine: its error stays far inside the noise's own spread (the grain benchmark
   measures both). */
VLGR_FUNC float16 rnm_sine_lanes(float16 x, float16 y, float16 timer)
{
    return native_sin((x + timer) * 12.9898f + (y + timer) * 78.233f);
}

/* The gradient noises of four cells from their permutation values (lane k x 4 + i: corner
   k = a + 2 b of noise i), the cells' plane pi.z, timers and fractional positions. */
VLGR_FUNC float4 grain_gradient_lanes(float16 perm, float4 piz, float4 timer, float4 pfx, float4 pfy)
{
    float16 g = rnm_sine_lanes(perm, make_float16_quarters(piz, piz, piz, piz),
                    make_float16_quarters(timer, timer, timer, timer))
        * 43758.5453f;
    float16 gx = grain_fract(g) * 8.0f - 5.0f;
    float16 gy = grain_fract(g * 1.2154f) * 8.0f - 5.0f;
    float4 pfx1 = pfx - 1.0f;
    float4 pfy1 = pfy - 1.0f;
    float16 noise = gx * make_float16_quarters(pfx, pfx1, pfx, pfx1)
        + gy * make_float16_quarters(pfy, pfy, pfy1, pfy1);
    float4 fx = fade(pfx);
    float4 x0 = mix(vlgr_quarter0(noise), vlgr_quarter1(noise), fx);
    float4 x1 = mix(vlgr_quarter2(noise), vlgr_quarter3(noise), fx);
    return mix(x0, x1, fade(pfy));
}

/* Four pnoise3D at once, noise i at (px.i, py.i, z.i) with its own timer; z holds whole
   numbers in every caller. A whole z has fract(z) = 0 and fade(0) = 0, so the corners with
   c = 1 enter with weight exactly 0 and are not evaluated (mix(y0, y1, 0) is y0 for every
   finite y1), and the z gradient meets a zero offset. rnm's components are fract(n k) x 2 - 1
   with n = 43758.5453 sin; the gradient's (fract x 2 - 1) x 4 - 1 is written fract x 8 - 5. */
VLGR_FUNC float4 pnoise3D_lanes(float4 px, float4 py, float4 z, float4 timer, float unit)
{
    float half_unit = unit / 2.0f;
    float4 fx0 = floor(px);
    float4 fy0 = floor(py);
    float4 pix = fx0 * unit + half_unit;
    float4 piy = fy0 * unit + half_unit;
    float4 ax = pix + unit;
    float4 by = piy + unit;
    float16 n = rnm_sine_lanes(make_float16_quarters(pix, ax, pix, ax), make_float16_quarters(piy, piy, by, by),
                    make_float16_quarters(timer, timer, timer, timer))
        * 43758.5453f;
    float16 perm = grain_fract(n * 1.3647f) * 2.0f - 1.0f;
    return grain_gradient_lanes(perm, floor(z) * unit + half_unit, timer, px - fx0, py - fy0);
}

/* pnoise3D_lanes of four noises at one position (px, py), noise i in plane z.i, noises 0, 2
   and 3 at timer t and noise 1 at timer t1: the generator's case. A permutation value depends
   on the corner and the timer only, so eight lanes (four corners at two timers) give all
   sixteen. */
VLGR_FUNC float4 pnoise3D_lanes_at(float px, float py, float4 z, float t, float t1, float unit)
{
    float half_unit = unit / 2.0f;
    float fx0 = floor(px);
    float fy0 = floor(py);
    float pix = fx0 * unit + half_unit;
    float piy = fy0 * unit + half_unit;
    float ax = pix + unit;
    float by = piy + unit;
    float4 cx = make_float4(pix, ax, pix, ax);
    float4 cy = make_float4(piy, piy, by, by);
    float8 timers = make_float8_halves(make_float4(t, t, t, t), make_float4(t1, t1, t1, t1));
    float8 n = native_sin((make_float8_halves(cx, cx) + timers) * 12.9898f + (make_float8_halves(cy, cy) + timers) * 78.233f)
        * 43758.5453f;
    float8 perm = grain_fract(n * 1.3647f) * 2.0f - 1.0f;
    float4 pt = vlgr_half0(perm);
    float4 p1 = vlgr_half1(perm);
    float16 lanes = make_float16_quarters(make_float4(pt.x, p1.x, pt.x, pt.x), make_float4(pt.y, p1.y, pt.y, pt.y),
        make_float4(pt.z, p1.z, pt.z, pt.z), make_float4(pt.w, p1.w, pt.w, pt.w));
    float pfx = px - fx0;
    float pfy = py - fy0;
    return grain_gradient_lanes(lanes, floor(z) * unit + half_unit, make_float4(t, t1, t, t),
        make_float4(pfx, pfx, pfx, pfx), make_float4(pfy, pfy, pfy, pfy));
}

#endif
