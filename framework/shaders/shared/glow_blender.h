/* The colour of the bloom's glow blender at one texel, shared by the blender kernel and the
   mixer's single final launch. */
#ifndef VLGR_GLOW_BLENDER_H
#define VLGR_GLOW_BLENDER_H

#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/texel.h"

/* in: the frame; b: the blurred glow; m: the emitter's glow. The glow is held back where the
   frame is bright (lights_mask_level, by the fourth root of the luma); mode true gives the added
   light alone. The max(glow, b) keeps the blurred glow where the masks would lower it. Alpha is
   in's. */
VLGR_FUNC float4 glow_blender_color(float4 in, float4 b, float4 m, __read_only image2d_t overscan_mask, Texel2d tex,
    uint mode, float lights_mask_level, float impact, float saturation)
{
    float luma = lum(to_float3(in));
    float mask_opacity = clamp(max(m.x, m.y), 0.0f, 1.0f);
    float luma_mask = clamp(1.0f - mix(0.0f, sqrt(sqrt(luma)), lights_mask_level), 0.0f, 1.0f);

    float4 glow = b * mask_opacity * luma_mask;
    glow = max(glow, b);

    int2 mask_size = image_size(overscan_mask);
    if (mask_size.x > 1 && mask_size.y > 1) {
        glow = glow * sampled_color(overscan_mask, tex.size, tex.gid);
    }

    float4 result = mix(in, max(in, in + glow), luma_mask);
    result = mix(in, result, impact);
    result = clamp(result - in, 0.0f, 1.0f);

    float grey = dot(to_float3(result), kIMP_Y_YCbCr_factor);
    float3 rgb = mix(make_float3(grey, grey, grey), to_float3(result), saturation);
    result = to_float4(rgb, result.w);
    if (mode == 0u) {
        result = result + in;
    }
    return to_float4(to_float3(result), in.w);
}

#endif
