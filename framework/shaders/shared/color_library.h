/* The colour conversions of the film kernels: HSV, L*C*h, the Rec.709, Rec.2020 and sRGB
   transfer curves and two YUV forms, on top of the luma and L*a*b* helpers of the GPU layer.
   Colours are sRGB-encoded RGB in [0, 1] unless a function says otherwise. */
#ifndef VLGR_COLOR_LIBRARY_H
#define VLGR_COLOR_LIBRARY_H

#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/lab_color.h"

#define kIMP_RGB2SRGB_Gamma 2.4f
#define kIMP_PI 3.1415926535f

VLGR_FUNC float vlgr_fract(float x) { return x - floor(x); }

/* Hue, saturation and value, each in [0, 1], by the branch-free K-vector formulas; the small
   terms keep black and greys at hue 0 and saturation 0. */
VLGR_FUNC float3 IMPrgb2hsv(float3 c)
{
    float4 K = make_float4(0.0f, -1.0f / 3.0f, 2.0f / 3.0f, -1.0f);
    float4 p = mix(make_float4(c.z, c.y, K.w, K.z), make_float4(c.y, c.z, K.x, K.y), step(c.z, c.y));
    float4 q = mix(make_float4(p.x, p.y, p.w, c.x), make_float4(c.x, p.y, p.z, p.x), step(p.x, c.x));
    float d = q.x - min(q.w, q.y);
    float e = 1.0e-10f;
    return make_float3(fabs(q.z + (q.w - q.y) / (6.0f * d + e)), d / (q.x + e), q.x);
}

VLGR_FUNC float3 IMPhsv2rgb(float3 hsv)
{
    float3 p = make_float3(fabs(vlgr_fract(hsv.x + 1.0f) * 6.0f - 3.0f),
        fabs(vlgr_fract(hsv.x + 2.0f / 3.0f) * 6.0f - 3.0f), fabs(vlgr_fract(hsv.x + 1.0f / 3.0f) * 6.0f - 3.0f));
    float3 one = make_float3(1.0f, 1.0f, 1.0f);
    return mix(one, clamp(p - one, 0.0f, 1.0f), hsv.y) * hsv.z;
}

/* Chroma and hue angle in degrees, (0, 360]. */
VLGR_FUNC float3 IMPLab_2_Lch(float3 lab)
{
    float h = atan2(lab.z, lab.y);
    h = h > 0.0f ? h * 180.0f / kIMP_PI : 360.0f - fabs(h) * 180.0f / kIMP_PI;
    return make_float3(lab.x, sqrt(lab.y * lab.y + lab.z * lab.z), h);
}

VLGR_FUNC float3 IMPLch_2_Lab(float3 lch)
{
    float h = lch.z * kIMP_PI / 180.0f;
    return make_float3(lch.x, lch.y * cos(h), lch.y * sin(h));
}

VLGR_FUNC float3 IMPrgb2lch(float3 rgb) { return IMPLab_2_Lch(IMPrgb2lab(rgb)); }

VLGR_FUNC float3 IMPlch2rgb(float3 lch) { return IMPlab2rgb(IMPLch_2_Lab(lch)); }

/* ITU-R BT.709 transfer curve. */
VLGR_FUNC float rec709_gamma22_to_rec709_linear(float x)
{
    return x < 0.081f ? x / 4.5f : pow((x + 0.099f) / 1.099f, 1.0f / 0.45f);
}

VLGR_FUNC float rec709_linear_to_rec709_gamma22(float x)
{
    return x < 0.018f ? 4.5f * x : 1.099f * pow(x, 0.45f) - 0.099f;
}

VLGR_FUNC float3 rec709_gamma22_to_rec709_linear(float3 c)
{
    return make_float3(rec709_gamma22_to_rec709_linear(c.x), rec709_gamma22_to_rec709_linear(c.y),
        rec709_gamma22_to_rec709_linear(c.z));
}

VLGR_FUNC float3 rec709_linear_to_rec709_gamma22(float3 c)
{
    return make_float3(rec709_linear_to_rec709_gamma22(c.x), rec709_linear_to_rec709_gamma22(c.y),
        rec709_linear_to_rec709_gamma22(c.z));
}

/* ITU-R BT.2020 transfer curve. */
VLGR_FUNC float rec2020_gamma22_to_rec2020_linear(float x)
{
    return x < 0.0813f ? x / 4.5f : pow((x + 0.0993f) / 1.0993f, 1.0f / 0.45f);
}

VLGR_FUNC float rec2020_linear_to_rec2020_gamma22(float x)
{
    return x < 0.0181f ? 4.5f * x : 1.0993f * pow(x, 0.45f) - 0.0993f;
}

VLGR_FUNC float3 rec2020_gamma22_to_rec2020_linear(float3 c)
{
    return make_float3(rec2020_gamma22_to_rec2020_linear(c.x), rec2020_gamma22_to_rec2020_linear(c.y),
        rec2020_gamma22_to_rec2020_linear(c.z));
}

VLGR_FUNC float3 rec2020_linear_to_rec2020_gamma22(float3 c)
{
    return make_float3(rec2020_linear_to_rec2020_gamma22(c.x), rec2020_linear_to_rec2020_gamma22(c.y),
        rec2020_linear_to_rec2020_gamma22(c.z));
}

VLGR_FUNC float3 IMPsrgb2rgb(float3 c)
{
    return make_float3(srgb2rgb_transform(c.x, kIMP_RGB2SRGB_Gamma), srgb2rgb_transform(c.y, kIMP_RGB2SRGB_Gamma),
        srgb2rgb_transform(c.z, kIMP_RGB2SRGB_Gamma));
}

VLGR_FUNC float3 IMPrgb2srgb(float3 c)
{
    return make_float3(rgb2srgb_transform(c.x, kIMP_RGB2SRGB_Gamma), rgb2srgb_transform(c.y, kIMP_RGB2SRGB_Gamma),
        rgb2srgb_transform(c.z, kIMP_RGB2SRGB_Gamma));
}

/* Analogue BT.601 YUV: Y in [0, 1], U and V around 0. */
VLGR_FUNC float3 IMPrgb2yuv_n(float3 c)
{
    return make_float3(0.299f * c.x + 0.587f * c.y + 0.114f * c.z, -0.14713f * c.x - 0.28886f * c.y + 0.436f * c.z,
        0.615f * c.x - 0.51499f * c.y - 0.10001f * c.z);
}

VLGR_FUNC float3 IMPyuv_n2rgb(float3 yuv)
{
    return make_float3(yuv.x + 1.13983f * yuv.z, yuv.x - 0.39465f * yuv.y - 0.58060f * yuv.z, yuv.x + 2.03211f * yuv.y);
}

/* Studio-range YUV of 8-bit values: RGB and YUV in [0, 255], Y from 16 to 235. */
VLGR_FUNC float3 IMPrgb2yuv(float3 c)
{
    return make_float3(0.257f * c.x + 0.504f * c.y + 0.098f * c.z + 16.0f,
        -0.148f * c.x - 0.291f * c.y + 0.439f * c.z + 128.0f, 0.439f * c.x - 0.368f * c.y - 0.071f * c.z + 128.0f);
}

VLGR_FUNC float3 IMPyuv2rgb(float3 yuv)
{
    float y = 1.164f * (yuv.x - 16.0f);
    float u = yuv.y - 128.0f;
    float v = yuv.z - 128.0f;
    return make_float3(y + 1.596f * v, y - 0.392f * u - 0.813f * v, y + 2.017f * u);
}

#endif
