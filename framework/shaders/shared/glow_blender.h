/* The colour of the bloom's glow blender on a run of texels (texel_lanes.h), shared by the
   blender kernel and the mixer's single final launch. */
#ifndef VLGR_GLOW_BLENDER_H
#define VLGR_GLOW_BLENDER_H

#include "gpu/kernels/sampled_lanes.h"

VLGR_FUNC float16 glow_blender_luma(float16 r, float16 g, float16 b) { return r * 0.299f + g * 0.587f + b * 0.114f; }

/* in: the frame; b: the blurred glow; m: the emitter's glow. The glow is held back where the
   frame is bright (lights_mask_level, by the fourth root of the luma); mode true gives the added
   light alone. The max(glow, b) keeps the blurred glow where the masks would lower it. Alpha is
   in's. */
VLGR_FUNC TexelLanes glow_blender_lanes(TexelLanes in, TexelLanes b, TexelLanes m, __read_only image2d_t overscan_mask,
    TexelRun run, uint mode, float lights_mask_level, float impact, float saturation)
{
    float16 zero = vlgr_splat_float16(0.0f);
    float16 luma = glow_blender_luma(in.r, in.g, in.b);
    float16 mask_opacity = clamp(max(m.r, m.g), 0.0f, 1.0f);
    float16 luma_mask = clamp(1.0f - mix(zero, sqrt(sqrt(luma)), lights_mask_level), 0.0f, 1.0f);

    float16 gr = max(b.r * mask_opacity * luma_mask, b.r);
    float16 gg = max(b.g * mask_opacity * luma_mask, b.g);
    float16 gb = max(b.b * mask_opacity * luma_mask, b.b);

    int2 mask_size = image_size(overscan_mask);
    if (mask_size.x > 1 && mask_size.y > 1) {
        TexelLanes o = read_sampled_lanes(overscan_mask, run);
        gr = gr * o.r;
        gg = gg * o.g;
        gb = gb * o.b;
    }

    float16 rr = clamp(mix(in.r, mix(in.r, max(in.r, in.r + gr), luma_mask), impact) - in.r, 0.0f, 1.0f);
    float16 rg = clamp(mix(in.g, mix(in.g, max(in.g, in.g + gg), luma_mask), impact) - in.g, 0.0f, 1.0f);
    float16 rb = clamp(mix(in.b, mix(in.b, max(in.b, in.b + gb), luma_mask), impact) - in.b, 0.0f, 1.0f);

    float16 grey = glow_blender_luma(rr, rg, rb);
    TexelLanes result;
    result.r = mix(grey, rr, saturation);
    result.g = mix(grey, rg, saturation);
    result.b = mix(grey, rb, saturation);
    if (mode == 0u) {
        result.r = result.r + in.r;
        result.g = result.g + in.g;
        result.b = result.b + in.b;
    }
    result.a = in.a;
    return result;
}

#endif
