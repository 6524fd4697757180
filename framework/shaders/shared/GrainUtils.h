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
#include "gpu/kernels/lanes_math.h"

/* x - floor(x): the built-in fract of OpenCL C also returns floor(x) through a pointer. */
VLGR_FUNC float grain_fract(float x) { return x - floor(x); }
VLGR_FUNC float2 grain_fract(float2 x) { return x - floor(x); }
VLGR_FUNC float3 grain_fract(float3 x) { return x - floor(x); }
VLGR_FUNC float4 grain_fract(float4 x) { return x - floor(x); }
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

/* mix(r, t, a) = r + (t - r) a with the product and sum in one rounding, fma being exact on
   every device and at every vector width (the built-in mix may fuse them or not, differently
   for each width): the seed's bits feed a hash, so every form of it must round alike. */
VLGR_FUNC float grain_seed_mix(float r, float t, float a) { return fma(t - r, a, r); }
VLGR_FUNC float4 grain_seed_mix(float4 r, float4 t, float4 a) { return fma(t - r, a, r); }
VLGR_FUNC float16 grain_seed_mix(float16 r, float16 t, float16 a) { return fma(t - r, a, r); }

VLGR_FUNC float4 snoise(float t, float4 v)
{
    float r = random(v);
    float4 rr = make_float4(r, r, r, r);
    float4 tt = make_float4(t, t, t, t);
    float s = random(grain_seed_mix(rr, tt, tt * v));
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
VLGR_FUNC float16 fade(float16 t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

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

/* ---- Texel lanes: sixteen neighbouring texels of a row, one per lane, each computed as the
   plain functions compute it. The generator's work is the same for every texel, so all of it,
   the seed and the rotation included, runs at the vector rate. */

#define GRAIN_TEXEL_LANES 16

VLGR_FUNC uint16 hash_texels(uint16 x)
{
    x += x << 10;
    x ^= x >> 6;
    x += x << 3;
    x ^= x >> 11;
    x += x << 15;
    return x;
}

VLGR_FUNC float16 grain_unit_of_bits_texels(uint16 bits)
{
    return as_float16((bits & 0x007FFFFFu) | 0x3F800000u) - 1.0f;
}

/* The rotation angle factor of the generator's seed, grad4(0.5, snoise's s).x (its y and z are
   equal to it), for seeds (x, t, z, t): snoise_xz per lane. */
VLGR_FUNC float16 snoise_xz_texels(float t, float16 x, float16 z)
{
    float16 tt = vlgr_splat_float16(t);
    float16 r = grain_unit_of_bits_texels(hash_texels(as_uint16(x) ^ hash_texels(as_uint16(z))));
    float16 s = grain_unit_of_bits_texels(
        hash_texels(as_uint16(grain_seed_mix(r, tt, tt * x)) ^ hash_texels(as_uint16(grain_seed_mix(r, tt, tt * z)))));
    return floor(grain_fract(s * 0.5f) * 7.0f) * s - 1.0f;
}

/* x / d rounded as one division rounds it: the device may divide vectors by a reciprocal
   estimate, off by a unit in the last place, and a position's bits seed the hash. The exact
   remainder corrects the estimate. */
VLGR_FUNC float16 grain_divide_texels(float16 x, float d)
{
    float16 dd = vlgr_splat_float16(d);
    float16 q = x / d;
    return fma(fma(-q, dd, x), vlgr_splat_float16(1.0f / d), q);
}

typedef struct {
    float16 x;
    float16 y;
} GrainPoints;

/* coord_rot per lane with the fast sine, the cosine as the sine a quarter turn on (the grain
   benchmark measures both against the exact functions). */
VLGR_FUNC GrainPoints coord_rot_texels(float16 tcx, float16 tcy, float16 angle, float width, float height)
{
    float aspect = width / height;
    float16 s = native_sin(angle);
    float16 c = native_sin(angle + 1.57079637f);
    float16 u = tcx * 2.0f - 1.0f;
    float16 v = tcy * 2.0f - 1.0f;
    GrainPoints p;
    p.x = (u * aspect * c - v * s) / aspect * 0.5f + 0.5f;
    p.y = (v * c + u * aspect * s) * 0.5f + 0.5f;
    return p;
}

/* The cells of pnoise3D at the lanes' positions: the lower corner in units, the upper corner,
   and the fractional position. */
typedef struct {
    float16 pix, piy, ax, by;
    float16 pfx, pfy;
} GrainCells;

VLGR_FUNC GrainCells grain_cells(GrainPoints p, float unit)
{
    float half_unit = unit / 2.0f;
    float16 fx = floor(p.x);
    float16 fy = floor(p.y);
    GrainCells c;
    c.pix = fx * unit + half_unit;
    c.piy = fy * unit + half_unit;
    c.ax = c.pix + unit;
    c.by = c.piy + unit;
    c.pfx = p.x - fx;
    c.pfy = p.y - fy;
    return c;
}

/* 43758.5453 sin(dot(tc + timer, (12.9898, 78.233))), the n of rnm, with the fast sine. */
VLGR_FUNC float16 rnm_n_texels(float16 x, float16 y, float timer)
{
    return native_sin((x + timer) * 12.9898f + (y + timer) * 78.233f) * 43758.5453f;
}

/* The permutation values rnm(corner, timer).w of the four corners (a, b) with c = 0. */
typedef struct {
    float16 p00, p10, p01, p11;
} GrainPerms;

VLGR_FUNC float16 grain_perm_texels(float16 x, float16 y, float timer)
{
    return grain_fract(rnm_n_texels(x, y, timer) * 1.3647f) * 2.0f - 1.0f;
}

VLGR_FUNC GrainPerms grain_perms(GrainCells c, float timer)
{
    GrainPerms p;
    p.p00 = grain_perm_texels(c.pix, c.piy, timer);
    p.p10 = grain_perm_texels(c.ax, c.piy, timer);
    p.p01 = grain_perm_texels(c.pix, c.by, timer);
    p.p11 = grain_perm_texels(c.ax, c.by, timer);
    return p;
}

/* dot(rnm((perm, piz), timer).xyz x 4 - 1, (dx, dy, 0)): (fract x 2 - 1) x 4 - 1 is fract x 8 - 5. */
VLGR_FUNC float16 grain_gradient_texels(float16 perm, float piz, float timer, float16 dx, float16 dy)
{
    float16 n = rnm_n_texels(perm, vlgr_splat_float16(piz), timer);
    return (grain_fract(n) * 8.0f - 5.0f) * dx + (grain_fract(n * 1.2154f) * 8.0f - 5.0f) * dy;
}

/* pnoise3D per lane in the whole-numbered plane z. fract(z) = 0 and fade(0) = 0, so the corners
   with c = 1 enter with weight exactly 0 and are not evaluated (mix(y0, y1, 0) is y0 for every
   finite y1), and the z gradient meets a zero offset. */
VLGR_FUNC float16 pnoise3D_texels(GrainCells c, GrainPerms p, float z, float timer, float unit)
{
    float piz = floor(z) * unit + unit / 2.0f;
    float16 pfx1 = c.pfx - 1.0f;
    float16 pfy1 = c.pfy - 1.0f;
    float16 fx = fade(c.pfx);
    float16 x0 = mix(grain_gradient_texels(p.p00, piz, timer, c.pfx, c.pfy),
        grain_gradient_texels(p.p10, piz, timer, pfx1, c.pfy), fx);
    float16 x1 = mix(grain_gradient_texels(p.p01, piz, timer, c.pfx, pfy1),
        grain_gradient_texels(p.p11, piz, timer, pfx1, pfy1), fx);
    return mix(x0, x1, fade(c.pfy));
}

/* ---- The resampler's blend on texel lanes, as grain_blend computes it, with the
   transcendentals written out (the device's float16 pow and exp run one lane at a time). */

/* x^p per lane for p > 0: e^(p ln x), ln x = e ln 2 + ln m with the mantissa m in
   [sqrt(1/2), sqrt(2)) and ln m = 2 atanh(s), s = (m - 1) / (m + 1), |s| <= 0.172, by its odd
   series to s^9 (error below 1e-9). x below the least normal float, zero and negatives give 0:
   pow gives 0 or NaN there, and the overlay the grain lays on it gives 0 from either. */
VLGR_FUNC float16 grain_pow_texels(float16 x, float p)
{
    uint16 bits = as_uint16(x);
    /* The exponent's bits under the mantissa of 2^23: the float 2^23 + bits. */
    float16 e = as_float16(((bits >> 23) & 0xffu) | 0x4b000000u) - (8388608.0f + 127.0f);
    float16 m = as_float16((bits & 0x007fffffu) | 0x3f800000u);
    float16 root2 = vlgr_splat_float16(1.41421356f);
    e = vlgr_where_less(root2, m, e + 1.0f, e);
    m = vlgr_where_less(root2, m, m * 0.5f, m);
    float16 s = (m - 1.0f) / (m + 1.0f);
    float16 s2 = s * s;
    float16 ln_m = 2.0f * s * (1.0f + s2 * (1.0f / 3.0f + s2 * (1.0f / 5.0f + s2 * (1.0f / 7.0f + s2 * (1.0f / 9.0f)))));
    float16 result = lanes_exp((e * 0.693147181f + ln_m) * p);
    return vlgr_where_less(x, vlgr_splat_float16(1.17549435e-38f), vlgr_splat_float16(0.0f), result);
}

/* get_grain_opacity per lane. */
VLGR_FUNC float16 grain_opacity_texels(float16 luma, float mu)
{
    float16 d = (luma - mu) / 0.2f;
    return lanes_exp(-0.5f * d * d);
}

/* blendOverlay per lane: multiply where the base is at most 0.5, screen above. */
VLGR_FUNC float16 grain_overlay_texels(float16 base, float16 blend)
{
    float16 screen = 1.0f - 2.0f * (1.0f - base) * (1.0f - blend);
    float16 multiply = 2.0f * base * blend;
    float16 step = vlgr_where_less(vlgr_splat_float16(0.5f), base, vlgr_splat_float16(0.0f), vlgr_splat_float16(1.0f));
    return clamp(mix(screen, multiply, step), 0.0f, 1.0f);
}

/* One channel through the three tonal zones, their strengths so, mo and ho already scaled. */
VLGR_FUNC float16 grain_zones_texels(float16 rgb, float16 grain, float16 so, float16 mo, float16 ho)
{
    rgb = mix(rgb, grain_overlay_texels(grain_pow_texels(rgb, 0.8f), grain), so);
    rgb = mix(rgb, grain_overlay_texels(rgb, grain), mo);
    return mix(rgb, grain_overlay_texels(rgb - 0.2f, grain), ho);
}

/* grain_blend per lane: the three tonal zones over each channel, then the half-opaque composite
   over the input (blend_over with alpha 0.5). */
VLGR_FUNC void grain_blend_texels(float16* r, float16* g, float16* b, float16* a, float16 grain_r,
    float16 grain_g, float16 grain_b, float amount, float shadows, float midtones, float highlights,
    float16 highlight_mask)
{
    float16 luma = *r * 0.2125f + *g * 0.7154f + *b * 0.0721f;
    float16 so = grain_opacity_texels(luma, 0.0f) * (shadows * amount) * 2.0f;
    float16 mo = grain_opacity_texels(luma, 0.5f) * (midtones * amount);
    float16 ho = grain_opacity_texels(luma, 1.0f) * highlight_mask * (highlights * amount) * 2.0f;
    float16 base_a = *a;
    float16 alpha = 0.5f + base_a * 0.5f;
    float16 d = vlgr_where_less(vlgr_splat_float16(0.0f), alpha, alpha, alpha + 1.0f);
    float16 keep = base_a * 0.5f;
    *r = clamp((grain_zones_texels(*r, grain_r, so, mo, ho) * 0.5f + *r * keep) / d, 0.0f, 1.0f);
    *g = clamp((grain_zones_texels(*g, grain_g, so, mo, ho) * 0.5f + *g * keep) / d, 0.0f, 1.0f);
    *b = clamp((grain_zones_texels(*b, grain_b, so, mo, ho) * 0.5f + *b * keep) / d, 0.0f, 1.0f);
    *a = clamp(alpha, 0.0f, 1.0f);
}

#endif
