/* The print stage: a print exposure chosen from fitted power-law tables, a contrast curve tied to
   the print density and a colour-density push, baked into a cube, then the frame through it. */
#include "gpu/kernels/blend.h"
#include "gpu/kernels/clut_lookup.h"
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/shared_enums.h"
#include "gpu/kernels/texel.h"

/* One row of v' = a v^b + c; row i is for a print exposure of i - 3 stops. */
typedef struct {
    float a;
    float b;
    float c;
} VLGR_PrintExposureWeightsType;

__constant VLGR_PrintExposureWeightsType VLGR_PrintExposureContrastWeights[7] = {
    {0.6838f, 3.058f, 0.02276f}, {0.8579f, 2.281f, 0.02686f}, {0.9322f, 1.593f, 0.02472f},
    {0.9869f, 1.0f, 0.004725f}, {1.027f, 0.6384f, -0.03297f}, {1.066f, 0.4477f, -0.07084f},
    {1.22f, 0.2479f, -0.2258f}};
__constant VLGR_PrintExposureWeightsType VLGR_PrintExposureNormalWeights[7] = {
    {0.9647f, 2.609f, 0.02078f}, {0.9676f, 2.007f, 0.01665f}, {0.9751f, 1.532f, 0.01114f},
    {1.0f, 1.0f, 0.0f}, {0.9958f, 0.7448f, -0.002207f}, {1.024f, 0.485f, -0.03509f},
    {1.169f, 0.2702f, -0.174f}};
__constant VLGR_PrintExposureWeightsType VLGR_PrintExposureContrastFullRangeWeights[7] = {
    {0.6503f, 2.619f, 0.0f}, {0.8853f, 2.148f, 0.0f}, {0.9461f, 1.489f, 0.0f}, {1.0f, 1.0f, 0.0f},
    {0.999f, 0.6845f, 0.0f}, {1.004f, 0.5129f, 0.0f}, {1.012f, 0.3574f, 0.0f}};
__constant VLGR_PrintExposureWeightsType VLGR_PrintExposureNormalFullRangeWeights[7] = {
    {0.9832f, 2.505f, 0.0f}, {0.9814f, 1.934f, 0.0f}, {0.9838f, 1.489f, 0.0f}, {1.0f, 1.0f, 0.0f},
    {0.9939f, 0.7486f, 0.0f}, {0.9923f, 0.5206f, 0.0f}, {1.008f, 0.365f, 0.0f}};
/* The film-emulation proof: scale down by the first, lift by the second. */
__constant float VLGR_PrintExposureProofWeights[2] = {0.11403f, 0.0516f};

VLGR_FUNC VLGR_PrintExposureWeightsType print_exposure_weights(uint film_emulation, int model, int row)
{
    if (film_emulation != 0u) {
        return model == VLGR_ContrastPrintModel ? VLGR_PrintExposureContrastWeights[row]
                                                : VLGR_PrintExposureNormalWeights[row];
    }
    return model == VLGR_ContrastPrintModel ? VLGR_PrintExposureContrastFullRangeWeights[row]
                                            : VLGR_PrintExposureNormalFullRangeWeights[row];
}

/* v^e for v in [0, 1] and e > 0 as 2^(e log2 v), on the three channels at once (0 gives
   2^-inf = 0): the general pow, with its negative bases and extra-precise logarithm, costs many
   times as much, and the cube is made twice a frame. Exact for e = 1, so the neutral row is the
   identity. */
VLGR_FUNC float3 print_pow(float3 v, float e)
{
    if (e == 1.0f) {
        return v;
    }
    return exp2(log2(v) * e);
}

/* a v^b + c on all three channels. */
VLGR_FUNC float3 print_exposure_row(VLGR_PrintExposureWeightsType w, float3 v)
{
    return print_pow(v, w.b) * w.a + w.c;
}

/* The rows of the whole stops around the exposure, weighted by how close it is to each. */
VLGR_FUNC float3 print_exposure(float3 v, float exposure, uint film_emulation, int model)
{
    float whole = trunc(exposure);
    int index = clamp((int)whole + 3, 0, 6);
    int next = clamp(exposure >= 0.0f ? index + 1 : index - 1, 0, 6);
    float f = 1.0f - (fabs(exposure) - fabs(whole));
    float3 result = print_exposure_row(print_exposure_weights(film_emulation, model, index), v);
    /* A whole stop gives the second row no weight. */
    if (f != 1.0f) {
        float3 q = print_exposure_row(print_exposure_weights(film_emulation, model, next), v);
        result = result * f + q * (1.0f - f);
    }
    if (film_emulation != 0u) {
        result = result * (1.0f - VLGR_PrintExposureProofWeights[0]) + VLGR_PrintExposureProofWeights[1];
    }
    return result;
}

/* Contrast k about mid grey, eased towards the ends by the print density d. */
VLGR_FUNC float3 print_contrast(float3 v, float k, float d)
{
    float K = k > 0.0f ? 2.0f * k : k;
    float e = 1.0f / d;
    float3 w;
    if (K == 0.0f) {
        /* Both curves move v by nothing. */
        w = v;
    } else if (K > 0.0f) {
        w = (v - 0.5f) * (K + 1.0f) + 0.5f;
        float3 ease = make_float3(w.x < 0.5f ? v.x : 1.0f - v.x, w.y < 0.5f ? v.y : 1.0f - v.y,
            w.z < 0.5f ? v.z : 1.0f - v.z);
        w = v + (w - v) * print_pow(ease, e);
    } else {
        float3 r = print_pow(v, e);
        r = (r - K) / ((1.0f - K) - K);
        w = v + (r - v) * fabs(K);
    }
    return clamp(w, 0.0f, 1.0f);
}

/* Towards (or, for a negative strength, away from) the largest channel by its distance from
   the luma. */
VLGR_FUNC float3 print_color_density(float3 rgb, float strength)
{
    float l = lum(rgb);
    float m = max(max(rgb.x, rgb.y), rgb.z);
    float amount = (m - l) * -strength;
    return clamp(mix(rgb, make_float3(m, m, m), amount), 0.0f, 1.0f);
}

/* Steps up to the contrast act on each channel alone, and a channel of the identity cube
   depends on one axis only: so they run once per grid value of each axis (the identity's texels
   along its three edges), not once per grid point. Entry i holds channel c of grid value i in
   its component c. */
__kernel void kernel_film_print_curve(__read_only image3d_t source, __global float4* curve,
    float effective_exposure, uint print_film_emulation, float effective_contrast, float print_density, int model)
{
    int3 gid = global_id3();
    int3 size = image_size(source);
    int points = max(max(size.x, size.y), size.z);
    if (gid.x >= points || gid.y != 0 || gid.z != 0) {
        return;
    }
    int i = gid.x;
    float4 red = read_image(source, make_int3(i, 0, 0));
    float4 in = make_float4(red.x, read_image(source, make_int3(0, i, 0)).y,
        read_image(source, make_int3(0, 0, i)).z, red.w);
    /* A density of 0 or below would make the contrast exponent infinite or negative. */
    float density = print_density > 0.0f ? print_density : 1e-3f;
    float3 rgb = print_exposure(to_float3(in), effective_exposure, print_film_emulation, model);
    in = blend(in, to_float4(rgb, 1.0f), VLGR_Normal, 1.0f);
    rgb = print_contrast(to_float3(in), effective_contrast, density);
    curve[i] = to_float4(rgb, in.w);
}

/* Each grid point: its channels' curve values, then the colour density, which mixes them. The
   source is bound but not read; its texel is in the curve. */
__kernel void kernel_film_print_lut(__read_only image3d_t source, __write_only image3d_t destination,
    float color_density, __global const float4* curve)
{
    int3 gid = global_id3();
    int3 size = image_size(destination);
    if (gid.x >= size.x || gid.y >= size.y || gid.z >= size.z) {
        return;
    }
    (void)source;
    float4 r = curve[gid.x];
    float3 rgb = make_float3(r.x, curve[gid.y].y, curve[gid.z].z);
    write_image(destination, gid, to_float4(print_color_density(rgb, color_density), r.w));
}

__kernel void kernel_film_print(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image3d_t DLut, float opacity)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float4 in = sampled_color(source, tex.size, tex.gid);
    float4 out = mix(in, clut_read_3d_mirrored(DLut, to_float3(in)), opacity);
    out.w = in.w;
    write_image(destination, tex.gid, out);
}
