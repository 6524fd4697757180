/* sRGB-encoded colour to CIE L*a*b* (D65, XYZ scaled to 100) and back; the way back clamps
   each channel to [0, 1]. */
#ifndef VLGR_LAB_COLOR_H
#define VLGR_LAB_COLOR_H

VLGR_FUNC float lab_decode_srgb(float v)
{
    return v > 0.04045f ? pow((v + 0.055f) / 1.055f, 2.4f) : v / 12.92f;
}

VLGR_FUNC float lab_encode_srgb(float v)
{
    return v > 0.0031308f ? 1.055f * pow(v, 1.0f / 2.4f) - 0.055f : 12.92f * v;
}

VLGR_FUNC float lab_f(float t) { return t > 0.008856f ? cbrt(t) : 7.787f * t + 16.0f / 116.0f; }

VLGR_FUNC float lab_f_inverse(float f)
{
    float cube = f * f * f;
    return cube > 0.008856f ? cube : (f - 16.0f / 116.0f) / 7.787f;
}

VLGR_FUNC float3 lab_from_srgb(float3 rgb)
{
    float r = lab_decode_srgb(rgb.x);
    float g = lab_decode_srgb(rgb.y);
    float b = lab_decode_srgb(rgb.z);
    float x = 41.24f * r + 35.76f * g + 18.05f * b;
    float y = 21.26f * r + 71.52f * g + 7.22f * b;
    float z = 1.93f * r + 11.92f * g + 95.05f * b;
    float fx = lab_f(x / 95.047f);
    float fy = lab_f(y / 100.0f);
    float fz = lab_f(z / 108.883f);
    return make_float3(116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz));
}

VLGR_FUNC float3 srgb_from_lab(float3 lab)
{
    float fy = (lab.x + 16.0f) / 116.0f;
    float fx = lab.y / 500.0f + fy;
    float fz = fy - lab.z / 200.0f;
    float x = lab_f_inverse(fx) * 95.047f / 100.0f;
    float y = lab_f_inverse(fy);
    float z = lab_f_inverse(fz) * 108.883f / 100.0f;
    float r = 3.2406f * x - 1.5372f * y - 0.4986f * z;
    float g = -0.9689f * x + 1.8758f * y + 0.0415f * z;
    float b = 0.0557f * x - 0.2040f * y + 1.0570f * z;
    return clamp(make_float3(lab_encode_srgb(r), lab_encode_srgb(g), lab_encode_srgb(b)), 0.0f, 1.0f);
}

#endif
