/* Colour temperature and tint by a von Kries adaptation in LMS cone space, on the values as
   read (no linearisation): the white balance pass and the colour head's split toning. */
#ifndef VLGR_WHITE_BALANCE_H
#define VLGR_WHITE_BALANCE_H

#include "framework/shaders/shared/kernel_utils.h"
#include "gpu/kernels/color_lanes.h"

/* Per-cone gains that move the D65 white to the white of temperature t and tint n. */
VLGR_FUNC float3 white_balance_gains(float t, float n)
{
    float x = t < 0.0f ? 0.31271f - t * 0.1f : 0.31271f - t * 0.05f;
    float y = 2.87f * x - 3.0f * x * x - 0.27509507f + n * 0.05f;
    float3 white = make_float3(x / y, 1.0f, (1.0f - x - y) / y);
    VLGR_Matrix3x3 cone = make_matrix3x3(make_float3(0.7328f, 0.4296f, -0.1624f),
        make_float3(-0.7036f, 1.6975f, 0.0061f), make_float3(0.0030f, 0.0136f, 0.9834f));
    float3 lms = mat3x3_mul_vec3(cone, white);
    return make_float3(0.949237f / lms.x, 1.03542f / lms.y, 1.08728f / lms.z);
}

/* From the values as read to LMS cones and back. */
VLGR_FUNC VLGR_Matrix3x3 white_balance_to_lms(void)
{
    return make_matrix3x3(make_float3(0.390405f, 0.549941f, 0.00892632f),
        make_float3(0.0708416f, 0.963172f, 0.00135775f), make_float3(0.0231082f, 0.128021f, 0.936245f));
}

VLGR_FUNC VLGR_Matrix3x3 white_balance_to_rgb(void)
{
    return make_matrix3x3(make_float3(2.85847f, -1.62879f, -0.0248910f),
        make_float3(-0.210182f, 1.15820f, 0.000324281f), make_float3(-0.0418120f, -0.118169f, 1.06867f));
}

VLGR_FUNC float3 white_balance(float3 rgb, float t, float n)
{
    float3 lms = mat3x3_mul_vec3(white_balance_to_lms(), rgb) * white_balance_gains(t, n);
    return clamp(mat3x3_mul_vec3(white_balance_to_rgb(), lms), 0.0f, 1.0f);
}

/* The same on runs of texels, with the gains of the run's white. */
VLGR_FUNC Float3Lanes white_balance(Float3Lanes rgb, float3 gains)
{
    VLGR_Matrix3x3 to_lms = white_balance_to_lms();
    VLGR_Matrix3x3 to_rgb = white_balance_to_rgb();
    Float3Lanes lms = lanes_transform(to_lms.row0, to_lms.row1, to_lms.row2, rgb);
    lms = make_float3_lanes(lms.x * gains.x, lms.y * gains.y, lms.z * gains.z);
    return lanes_clamp(lanes_transform(to_rgb.row0, to_rgb.row1, to_rgb.row2, lms), 0.0f, 1.0f);
}

#endif
