/* Camera exposure, and the developer: a sigmoid contrast around a movable midtone, taken on
   the luma alone or per channel, and a sigmoid boost or cut of the chroma. */
#include "framework/shaders/shared/color_library.h"
#include "gpu/kernels/blend.h"
#include "gpu/kernels/texel.h"

/* Maps [-1, 1] onto itself with fixed ends; the slope at 0 grows with sg. */
VLGR_FUNC float normalized_sigmoid(float x, float sg)
{
    return (1.0f / (2.0f / (1.0f + exp(-sg)) - 1.0f)) * (2.0f / (1.0f + exp(-x * sg)) - 1.0f);
}

/* Defined for |x| < 1 / tanh(sg / 2); the callers keep x inside [-1, 1]. */
VLGR_FUNC float normalized_inverse_sigmoid(float x, float sg)
{
    return -log(1.0f / ((x * (2.0f / (1.0f + exp(-sg)) - 1.0f)) / 2.0f + 0.5f) - 1.0f) / sg;
}

VLGR_FUNC float boost_luma(float x, float base_line, float sg)
{
    float base = 0.5f + base_line;
    float y = x - base;
    if (fabs(sg) >= 0.0001f) {
        y = normalized_sigmoid(y, sg);
    }
    return y + base;
}

VLGR_FUNC float un_boost_luma(float x, float base_line, float sg)
{
    float base = 0.5f + base_line;
    float y = x - base;
    if (fabs(sg) >= 0.0001f) {
        y = normalized_inverse_sigmoid(y, sg);
    }
    return y + base;
}

VLGR_FUNC float boost_color(float x, float sg)
{
    return fabs(sg) >= 0.0001f ? normalized_sigmoid(2.0f * x, sg) / 2.0f : x;
}

/* Not the inverse of boost_color: the chroma is not doubled first. */
VLGR_FUNC float un_boost_color(float x, float sg)
{
    return fabs(sg) >= 0.0001f ? normalized_inverse_sigmoid(x, sg) : x;
}

VLGR_FUNC float3 source_boost_developer(float3 rgb, float gain, float base_line_in, float gain_color, float color_boost)
{
    float sg = gain * 5.0f;
    float base_line = -base_line_in;
    float3 rgb_color = rgb;
    if (sg >= 0.0f) {
        rgb = make_float3(boost_luma(rgb.x, base_line, sg), boost_luma(rgb.y, base_line, sg),
            boost_luma(rgb.z, base_line, sg));
    } else {
        /* The inverse sigmoid has no value outside [0, 1]: out-of-range colours are clamped
           before it instead of turning into NaN. */
        rgb = clamp(rgb, 0.0f, 1.0f);
        rgb = make_float3(un_boost_luma(rgb.x, base_line, -sg), un_boost_luma(rgb.y, base_line, -sg),
            un_boost_luma(rgb.z, base_line, -sg));
    }
    rgb = clamp(rgb, 0.0f, 1.0f);
    rgb_color = blend(rgb_color, rgb, VLGR_Luminosity, 1.0f);
    rgb = mix(rgb_color, rgb, gain_color);

    float3 yuv = IMPrgb2yuv_n(rgb);
    float cb = color_boost * 5.0f + 0.00001f;
    if (cb >= 0.0f) {
        yuv = make_float3(yuv.x, boost_color(yuv.y, cb), boost_color(yuv.z, cb));
    } else {
        yuv = make_float3(yuv.x, un_boost_color(yuv.y, -cb), un_boost_color(yuv.z, -cb));
    }
    return IMPyuv_n2rgb(yuv);
}

__kernel void kernel_velgrane_source_boost(__read_only image2d_t source, __write_only image2d_t destination,
    float exposure, float gain, float base_line_in, float gain_color, float color_boost, uint developer_enabled)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float4 in = sampled_color(source, texel.size, texel.gid);
    float3 rgb = to_float3(in);
    if (developer_enabled != 0u) {
        rgb = source_boost_developer(rgb, gain, base_line_in, gain_color, color_boost);
    }
    rgb = clamp(rgb * exp2(exposure), 0.0f, 1.0f);
    write_image(destination, texel.gid, to_float4(rgb, in.w));
}
