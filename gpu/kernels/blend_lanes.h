/* The normal and colour modes of blend() (blend.h) on runs of texels, with the same
   arithmetic per texel. */
#ifndef VLGR_BLEND_LANES_H
#define VLGR_BLEND_LANES_H

#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/color_lanes.h"
#include "gpu/kernels/shared_enums.h"

/* Each channel moved from its grey l by k where a < b, else kept. */
VLGR_FUNC Float3Lanes blend_clip_where(float16 a, float16 b, Float3Lanes c, float16 l, float16 k)
{
    Float3Lanes moved = lanes_from_grey(c, l, k);
    return make_float3_lanes(vlgr_where_less(a, b, moved.x, c.x), vlgr_where_less(a, b, moved.y, c.y),
        vlgr_where_less(a, b, moved.z, c.z));
}

VLGR_FUNC Float3Lanes blend_clip_color(Float3Lanes c)
{
    float16 l = lanes_dot(c, kIMP_Y_YCbCr_factor);
    float16 n = min(min(c.x, c.y), c.z);
    float16 x = max(max(c.x, c.y), c.z);
    c = blend_clip_where(n, vlgr_splat_float16(0.0f), c, l, l / (l - n));
    return blend_clip_where(vlgr_splat_float16(1.0f), x, c, l, (1.0f - l) / (x - l));
}

VLGR_FUNC Float3Lanes blend_set_lum(Float3Lanes c, float16 l)
{
    float16 d = l - lanes_dot(c, kIMP_Y_YCbCr_factor);
    return blend_clip_color(make_float3_lanes(c.x + d, c.y + d, c.z + d));
}

/* The colour of blend(base, overlay, mode, opacity) for mode VLGR_Color, any other mode taken
   as VLGR_Normal (over-compositing by the opacity); base_alpha is the base's alpha. */
VLGR_FUNC Float3Lanes blend_normal_or_color(
    Float3Lanes base, float16 base_alpha, Float3Lanes overlay, int mode, float opacity)
{
    Float3Lanes b = base;
    Float3Lanes result;
    if (mode == VLGR_Color) {
        Float3Lanes c = blend_set_lum(overlay, lanes_dot(b, kIMP_Y_YCbCr_factor));
        result = lanes_add(lanes_scale(b, 1.0f - opacity), lanes_scale(c, opacity));
    } else {
        float16 a = opacity + base_alpha * (1.0f - opacity);
        /* Without coverage the colour stays at 0 instead of dividing by zero. */
        float16 d = a + step(vlgr_splat_float16(0.0f), -a);
        float rest = 1.0f - opacity;
        result = lanes_clamp(make_float3_lanes((overlay.x * opacity + b.x * base_alpha * rest) / d,
                                 (overlay.y * opacity + b.y * base_alpha * rest) / d,
                                 (overlay.z * opacity + b.z * base_alpha * rest) / d),
            0.0f, 1.0f);
    }
    float weight = clamp(opacity, 0.0f, 1.0f);
    return make_float3_lanes(b.x + (result.x - b.x) * weight, b.y + (result.y - b.y) * weight,
        b.z + (result.z - b.z) * weight);
}

/* The alpha of the same blend. */
VLGR_FUNC float16 blend_normal_or_color_alpha(float16 base_alpha, int mode, float opacity)
{
    return mode == VLGR_Color ? base_alpha : clamp(opacity + base_alpha * (1.0f - opacity), 0.0f, 1.0f);
}

#endif
