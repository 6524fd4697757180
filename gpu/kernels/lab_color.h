/* sRGB-encoded colour to CIE XYZ (D65, scaled to Y = 100), to CIE 1976 L*a*b* and back, with
   the sRGB transfer curve they linearise with. The way back to RGB clamps each channel to
   [0, 1]. */
#ifndef VLGR_LAB_COLOR_H
#define VLGR_LAB_COLOR_H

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

VLGR_FUNC float3 IMPrgb_2_XYZ(float3 rgb)
{
    float r = srgb2rgb_transform(rgb.x, 2.4f);
    float g = srgb2rgb_transform(rgb.y, 2.4f);
    float b = srgb2rgb_transform(rgb.z, 2.4f);
    return make_float3(41.24f * r + 35.76f * g + 18.05f * b, 21.26f * r + 71.52f * g + 7.22f * b,
        1.93f * r + 11.92f * g + 95.05f * b);
}

VLGR_FUNC float lab_f(float t) { return t > 0.008856f ? cbrt(t) : 7.787f * t + 16.0f / 116.0f; }

VLGR_FUNC float lab_f_inverse(float f)
{
    float cube = f * f * f;
    return cube > 0.008856f ? cube : (f - 16.0f / 116.0f) / 7.787f;
}

VLGR_FUNC float3 IMPXYZ_2_Lab(float3 xyz)
{
    float fx = lab_f(xyz.x / kIMP_Cielab_X);
    float fy = lab_f(xyz.y / kIMP_Cielab_Y);
    float fz = lab_f(xyz.z / kIMP_Cielab_Z);
    return make_float3(116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz));
}

VLGR_FUNC float3 IMPLab_2_XYZ(float3 lab)
{
    float fy = (lab.x + 16.0f) / 116.0f;
    float fx = lab.y / 500.0f + fy;
    float fz = fy - lab.z / 200.0f;
    return make_float3(lab_f_inverse(fx) * kIMP_Cielab_X, lab_f_inverse(fy) * kIMP_Cielab_Y,
        lab_f_inverse(fz) * kIMP_Cielab_Z);
}

VLGR_FUNC float3 IMPXYZ_2_rgb(float3 xyz)
{
    float x = xyz.x / 100.0f;
    float y = xyz.y / 100.0f;
    float z = xyz.z / 100.0f;
    float r = 3.2406f * x - 1.5372f * y - 0.4986f * z;
    float g = -0.9689f * x + 1.8758f * y + 0.0415f * z;
    float b = 0.0557f * x - 0.2040f * y + 1.0570f * z;
    return clamp(make_float3(rgb2srgb_transform(r, 2.4f), rgb2srgb_transform(g, 2.4f),
                     rgb2srgb_transform(b, 2.4f)),
        0.0f, 1.0f);
}

VLGR_FUNC float3 IMPrgb2lab(float3 rgb) { return IMPXYZ_2_Lab(IMPrgb_2_XYZ(rgb)); }

VLGR_FUNC float3 IMPlab2rgb(float3 lab) { return IMPXYZ_2_rgb(IMPLab_2_XYZ(lab)); }

#endif
