/* Camera exposure, and the developer: a sigmoid contrast around a movable midtone, taken on
   the luma alone or per channel, and a sigmoid boost or cut of the chroma. */
#include "framework/shaders/shared/color_library.h"
#include "gpu/kernels/blend.h"
#include "gpu/kernels/texel.h"

/* The curves work on four channels at once: the three colour channels for the contrast, U
   and V for the chroma, so each pixel runs one vector evaluation per curve. */

/* Maps [-1, 1] onto itself with fixed ends; the slope at 0 grows with sg. */
VLGR_FUNC float4 normalized_sigmoid(float4 x, float sg)
{
    float4 one = make_float4(1.0f, 1.0f, 1.0f, 1.0f);
    return (2.0f / (one + exp(x * -sg)) - 1.0f) * (1.0f / (2.0f / (1.0f + exp(-sg)) - 1.0f));
}

/* Defined for |x| < 1 / tanh(sg / 2); the callers keep x inside [-1, 1]. */
VLGR_FUNC float4 normalized_inverse_sigmoid(float4 x, float sg)
{
    float4 one = make_float4(1.0f, 1.0f, 1.0f, 1.0f);
    return log(1.0f / ((x * (2.0f / (1.0f + exp(-sg)) - 1.0f)) / 2.0f + 0.5f) - one) * (-1.0f / sg);
}

VLGR_FUNC float4 boost_luma(float4 x, float base_line, float sg)
{
    float base = 0.5f + base_line;
    float4 y = x - base;
    if (fabs(sg) >= 0.0001f) {
        y = normalized_sigmoid(y, sg);
    }
    return y + base;
}

VLGR_FUNC float4 un_boost_luma(float4 x, float base_line, float sg)
{
    float base = 0.5f + base_line;
    float4 y = x - base;
    if (fabs(sg) >= 0.0001f) {
        y = normalized_inverse_sigmoid(y, sg);
    }
    return y + base;
}

VLGR_FUNC float4 boost_color(float4 x, float sg)
{
    return fabs(sg) >= 0.0001f ? normalized_sigmoid(x * 2.0f, sg) / 2.0f : x;
}

/* Not the inverse of boost_color: the chroma is not doubled first. */
VLGR_FUNC float4 un_boost_color(float4 x, float sg)
{
    return fabs(sg) >= 0.0001f ? normalized_inverse_sigmoid(x, sg) : x;
}

VLGR_FUNC float3 source_boost_developer(float3 rgb, float gain, float base_line_in, float gain_color, float color_boost)
{
    float sg = gain * 5.0f;
    float base_line = -base_line_in;
    float3 rgb_color = rgb;
    float4 c = to_float4(rgb, 0.0f);
    if (sg >= 0.0f) {
        c = boost_luma(c, base_line, sg);
    } else {
        /* The inverse sigmoid has no value outside [0, 1]: out-of-range colours are clamped
           before it instead of turning into NaN. */
        c = un_boost_luma(clamp(c, 0.0f, 1.0f), base_line, -sg);
    }
    rgb = clamp(to_float3(c), 0.0f, 1.0f);
    rgb_color = blend(rgb_color, rgb, VLGR_Luminosity, 1.0f);
    rgb = mix(rgb_color, rgb, gain_color);

    float3 yuv = IMPrgb2yuv_n(rgb);
    float4 uv = make_float4(yuv.y, yuv.z, 0.0f, 0.0f);
    float cb = color_boost * 5.0f + 0.00001f;
    uv = cb >= 0.0f ? boost_color(uv, cb) : un_boost_color(uv, -cb);
    return IMPyuv_n2rgb(make_float3(yuv.x, uv.x, uv.y));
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
