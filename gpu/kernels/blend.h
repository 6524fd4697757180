/* Combining an overlay colour with a base colour in one of the blending modes. The overlay
   takes the last component of the opacity as its alpha while it is combined; the combination
   is then mixed with the base by the opacity's colour components, clamped to [0, 1]. */
#ifndef VLGR_BLEND_H
#define VLGR_BLEND_H

#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/shared_enums.h"

/* The colour moved back into [0, 1] along the line to its own luma. */
VLGR_FUNC float3 blend_clip_color(float3 c)
{
    float l = lum(c);
    float n = min(min(c.x, c.y), c.z);
    float x = max(max(c.x, c.y), c.z);
    if (n < 0.0f) {
        float k = l / (l - n);
        c = make_float3(l + (c.x - l) * k, l + (c.y - l) * k, l + (c.z - l) * k);
    }
    if (x > 1.0f) {
        float k = (1.0f - l) / (x - l);
        c = make_float3(l + (c.x - l) * k, l + (c.y - l) * k, l + (c.z - l) * k);
    }
    return c;
}

VLGR_FUNC float3 blend_set_lum(float3 c, float l)
{
    float d = l - lum(c);
    return blend_clip_color(make_float3(c.x + d, c.y + d, c.z + d));
}

/* Over-compositing of (colour, alpha) onto the base, clamped; a result without coverage keeps
   its colour at 0 instead of dividing by zero. */
VLGR_FUNC float4 blend_over(float4 base, float3 color, float alpha)
{
    float a = alpha + base.w * (1.0f - alpha);
    float d = a > 0.0f ? a : a + 1.0f;
    float3 rgb = (color * alpha + to_float3(base) * base.w * (1.0f - alpha)) / d;
    return clamp(to_float4(rgb, a), 0.0f, 1.0f);
}

VLGR_FUNC float blend_overlay_channel(float b, float o, float base_alpha, float alpha)
{
    if (2.0f * b < base_alpha) {
        return 2.0f * o * b + o * (1.0f - base_alpha) + b * (1.0f - alpha);
    }
    return alpha * base_alpha - 2.0f * (base_alpha - b) * (alpha - o) + o * (1.0f - base_alpha)
        + b * (1.0f - alpha);
}

VLGR_FUNC float4 blend(float4 base, float4 overlay, int mode, float4 opacity)
{
    float3 b = to_float3(base);
    float3 o = to_float3(overlay);
    float alpha = opacity.w;
    float4 result;
    if (mode == VLGR_Normal) {
        result = blend_over(base, o, alpha);
    } else if (mode == VLGR_Luminosity) {
        result = to_float4(b * (1.0f - alpha) + blend_set_lum(b, lum(o)) * alpha, base.w);
    } else if (mode == VLGR_Color) {
        result = to_float4(b * (1.0f - alpha) + blend_set_lum(o, lum(b)) * alpha, base.w);
    } else if (mode == VLGR_Mix) {
        result = base + (overlay - base) * alpha;
    } else if (mode == VLGR_Overlay) {
        result = make_float4(blend_overlay_channel(b.x, o.x, base.w, alpha),
            blend_overlay_channel(b.y, o.y, base.w, alpha), blend_overlay_channel(b.z, o.z, base.w, alpha),
            1.0f);
    } else if (mode == VLGR_Min) {
        result = base + (min(overlay, base) - base) * alpha;
    } else if (mode == VLGR_Max) {
        result = base + (max(overlay, base) - base) * alpha;
    } else if (mode == VLGR_Add) {
        result = clamp(to_float4(b + (clamp(b + o, 0.0f, 1.0f) - b) * alpha, 1.0f), 0.0f, 1.0f);
    } else if (mode == VLGR_Subtract) {
        result = clamp(to_float4(b + (clamp(b - o, 0.0f, 1.0f) - b) * alpha, 1.0f), 0.0f, 1.0f);
    } else {
        result = to_float4(o, alpha);
    }
    float3 weight = clamp(to_float3(opacity), 0.0f, 1.0f);
    return to_float4(b + (to_float3(result) - b) * weight, result.w);
}

VLGR_FUNC float4 blend(float4 base, float4 overlay, int mode, float opacity)
{
    return blend(base, overlay, mode, make_float4(opacity, opacity, opacity, opacity));
}

/* Both colours opaque. */
VLGR_FUNC float3 blend(float3 base, float3 overlay, int mode, float opacity)
{
    return to_float3(blend(to_float4(base, 1.0f), to_float4(overlay, 1.0f), mode, opacity));
}

/* The overlay over the base by the overlay's own alpha. */
VLGR_FUNC float4 blend_normal(float4 base, float4 overlay)
{
    return blend_over(base, to_float3(overlay), overlay.w);
}

#endif
