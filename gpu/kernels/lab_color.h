/* sRGB-encoded colour to CIE XYZ (D65, scaled to Y = 100), to CIE 1976 L*a*b* and back, with
   the sRGB transfer curve they linearise with. The way back to RGB clamps each channel to
   [0, 1]. */
#ifndef VLGR_LAB_COLOR_H
#define VLGR_LAB_COLOR_H

#include "gpu/kernels/color_lanes.h"

#define kIMP_Cielab_X 95.047f
#define kIMP_Cielab_Y 100.0f
#define kIMP_Cielab_Z 108.883f

/* The sRGB curve with its linear toe, for an exponent of the caller's choice. */
VLGR_FUNC float srgb2rgb_transform(float c, float gamma)
{
    return c <= 0.04045f ? c / 12.92f : pow((c + 0.055f) / 1.055f, gamma);
}

VLGR_FUNC float rgb2srgb_transform(float c, float gamma)
{
    return c <= 0.0031308f ? 12.92f * c : 1.055f * pow(c, 1.0f / gamma) - 0.055f;
}

/* The three channel curves of a colour run as lanes of one vector (the channels of a texel in a
   float4, or one channel of 16 texels in a float16): the CPU device does not vectorise scalar
   work items, and these curves are most of a Lab conversion's cost. Their powers are Newton
   steps on a root (x^(-1/3), x^(-1/5)) from the exponent-bits estimate: only multiplications,
   so a conversion takes 0.6 to 0.7 of its time with the library's exp2 and log2 (table reads
   and a division each), at a relative error below 6e-7 (the library's: 2e-6): three steps each,
   as a fourth leaves the error at the float rounding of the last products. Both branches of
   a curve are computed and one is taken per lane; the power's argument is kept inside
   [1e-30, 1e30] so the branch not taken never yields NaN. The curves are written once for both
   vector types (V, with its unsigned twin U). */
#define VLGR_LAB_CURVES(V, U, SPLAT, SPLAT_U, AS_V, AS_U)                                          \
    VLGR_FUNC V lab_power_argument(V x) { return clamp(x, 1e-30f, 1e30f); }                        \
                                                                                                   \
    /* x^(1/3) for x > 0. */                                                                       \
    VLGR_FUNC V lab_cbrt(V x)                                                                      \
    {                                                                                              \
        V y = AS_V(SPLAT_U(0x54a2fa8du) - AS_U(x) / 3u);                                           \
        for (int i = 0; i < 3; ++i) {                                                              \
            y = y + y * (1.0f - x * y * y * y) * (1.0f / 3.0f);                                    \
        }                                                                                          \
        return x * y * y;                                                                          \
    }                                                                                              \
                                                                                                   \
    /* x^2.4 for x > 0, as (x x^(-1/5))^3. */                                                      \
    VLGR_FUNC V lab_pow24(V x)                                                                     \
    {                                                                                              \
        V y = AS_V(SPLAT_U(0x4c2c47e5u) - AS_U(x) / 5u);                                           \
        for (int i = 0; i < 3; ++i) {                                                              \
            V y2 = y * y;                                                                          \
            y = y + y * (1.0f - x * y2 * y2 * y) * 0.2f;                                           \
        }                                                                                          \
        V z = x * y;                                                                               \
        return z * z * z;                                                                          \
    }                                                                                              \
                                                                                                   \
    VLGR_FUNC V lab_decode_srgb(V c)                                                               \
    {                                                                                              \
        V curve = lab_pow24(lab_power_argument((c + 0.055f) / 1.055f));                            \
        V toe = c / 12.92f;                                                                        \
        V above = 1.0f - step(c, SPLAT(0.04045f));                                                 \
        return mix(toe, curve, above);                                                             \
    }                                                                                              \
                                                                                                   \
    /* x^(1/2.4) = x^(5/12) = r^(5/4) with r = x^(1/3). */                                         \
    VLGR_FUNC V lab_encode_srgb(V c)                                                               \
    {                                                                                              \
        V r = lab_cbrt(lab_power_argument(c));                                                     \
        V curve = 1.055f * (r * sqrt(sqrt(r))) - 0.055f;                                           \
        V toe = 12.92f * c;                                                                        \
        V above = 1.0f - step(c, SPLAT(0.0031308f));                                               \
        return mix(toe, curve, above);                                                             \
    }                                                                                              \
                                                                                                   \
    VLGR_FUNC V lab_f(V t)                                                                         \
    {                                                                                              \
        V above = 1.0f - step(t, SPLAT(0.008856f));                                                \
        return mix(7.787f * t + 16.0f / 116.0f, lab_cbrt(lab_power_argument(t)), above);           \
    }                                                                                              \
                                                                                                   \
    VLGR_FUNC V lab_f_inverse(V f)                                                                 \
    {                                                                                              \
        V cube = f * f * f;                                                                        \
        return vlgr_where_less(SPLAT(0.008856f), cube, cube, (f - 16.0f / 116.0f) / 7.787f);       \
    }

#define vlgr_lab_splat4(s) make_float4((s), (s), (s), (s))
#define vlgr_lab_splat_u4(s) make_uint4((s), (s), (s), (s))
VLGR_LAB_CURVES(float4, uint4, vlgr_lab_splat4, vlgr_lab_splat_u4, as_float4, as_uint4)
VLGR_LAB_CURVES(float16, uint16, vlgr_splat_float16, vlgr_splat_uint16, as_float16, as_uint16)

VLGR_FUNC float3 IMPrgb_2_XYZ(float3 rgb)
{
    float4 l = lab_decode_srgb(make_float4(rgb.x, rgb.y, rgb.z, 0.0f));
    return make_float3(41.24f * l.x + 35.76f * l.y + 18.05f * l.z, 21.26f * l.x + 71.52f * l.y + 7.22f * l.z,
        1.93f * l.x + 11.92f * l.y + 95.05f * l.z);
}

VLGR_FUNC float3 IMPXYZ_2_Lab(float3 xyz)
{
    float4 f = lab_f(make_float4(xyz.x / kIMP_Cielab_X, xyz.y / kIMP_Cielab_Y, xyz.z / kIMP_Cielab_Z, 0.0f));
    return make_float3(116.0f * f.y - 16.0f, 500.0f * (f.x - f.y), 200.0f * (f.y - f.z));
}

VLGR_FUNC float3 IMPLab_2_XYZ(float3 lab)
{
    float fy = (lab.x + 16.0f) / 116.0f;
    float fx = lab.y / 500.0f + fy;
    float fz = fy - lab.z / 200.0f;
    float4 t = lab_f_inverse(make_float4(fx, fy, fz, 0.0f));
    return make_float3(t.x * kIMP_Cielab_X, t.y * kIMP_Cielab_Y, t.z * kIMP_Cielab_Z);
}

VLGR_FUNC float3 IMPXYZ_2_rgb(float3 xyz)
{
    float x = xyz.x / 100.0f;
    float y = xyz.y / 100.0f;
    float z = xyz.z / 100.0f;
    float r = 3.2406f * x - 1.5372f * y - 0.4986f * z;
    float g = -0.9689f * x + 1.8758f * y + 0.0415f * z;
    float b = 0.0557f * x - 0.2040f * y + 1.0570f * z;
    float4 e = lab_encode_srgb(make_float4(r, g, b, 0.0f));
    return clamp(make_float3(e.x, e.y, e.z), 0.0f, 1.0f);
}

VLGR_FUNC float3 IMPrgb2lab(float3 rgb) { return IMPXYZ_2_Lab(IMPrgb_2_XYZ(rgb)); }

VLGR_FUNC float3 IMPlab2rgb(float3 lab) { return IMPXYZ_2_rgb(IMPLab_2_XYZ(lab)); }

/* The same conversions on runs of 16 texels, one texel per lane. */
VLGR_FUNC Float3Lanes IMPrgb2lab(Float3Lanes rgb)
{
    float16 r = lab_decode_srgb(rgb.x);
    float16 g = lab_decode_srgb(rgb.y);
    float16 b = lab_decode_srgb(rgb.z);
    float16 fx = lab_f((41.24f * r + 35.76f * g + 18.05f * b) / kIMP_Cielab_X);
    float16 fy = lab_f((21.26f * r + 71.52f * g + 7.22f * b) / kIMP_Cielab_Y);
    float16 fz = lab_f((1.93f * r + 11.92f * g + 95.05f * b) / kIMP_Cielab_Z);
    return make_float3_lanes(116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz));
}

VLGR_FUNC Float3Lanes IMPlab2rgb(Float3Lanes lab)
{
    float16 fy = (lab.x + 16.0f) / 116.0f;
    float16 fx = lab.y / 500.0f + fy;
    float16 fz = fy - lab.z / 200.0f;
    float16 x = lab_f_inverse(fx) * kIMP_Cielab_X / 100.0f;
    float16 y = lab_f_inverse(fy) * kIMP_Cielab_Y / 100.0f;
    float16 z = lab_f_inverse(fz) * kIMP_Cielab_Z / 100.0f;
    float16 r = lab_encode_srgb(3.2406f * x - 1.5372f * y - 0.4986f * z);
    float16 g = lab_encode_srgb(-0.9689f * x + 1.8758f * y + 0.0415f * z);
    float16 b = lab_encode_srgb(0.0557f * x - 0.2040f * y + 1.0570f * z);
    return lanes_clamp(make_float3_lanes(r, g, b), 0.0f, 1.0f);
}

#endif
