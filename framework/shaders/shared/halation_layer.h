/* The colour of the halation layer pass on a run of texels (texel_lanes.h), shared by the layer
   kernel and the mixer's single final launch. The powers run on lanes: the CPU device computes
   the library's exp2 and log2 partly one value at a time. */
#ifndef VLGR_HALATION_LAYER_H
#define VLGR_HALATION_LAYER_H

#include "gpu/kernels/lanes_math.h"
#include "gpu/kernels/sampled_lanes.h"

/* x^y for x >= 0 from l = log2 x, as 2^(y l): 0 stays 0 and a negative base gives NaN, as pow
   does. */
VLGR_FUNC float16 halation_powr(float16 l, float y) { return lanes_exp2(y * l); }

/* in: the frame; ir, h, hm: the resampled copy, the spread glow and its mask; the overscan mask
   weighs the light when it is larger than 1 x 1. Alpha is in's. */
VLGR_FUNC TexelLanes halation_layer_lanes(TexelLanes in, TexelLanes ir, TexelLanes h, TexelLanes hm,
    __read_only image2d_t overscan_mask, TexelRun run, uint mask_mode, float impact, float scattering,
    float scattering_amp, float defringe)
{
    float16 mask_luminance = hm.r * 0.299f + hm.g * 0.587f + hm.b * 0.114f;

    float16 ar = clamp(max(max(ir.r, h.r), in.r) - in.r, 0.0f, 1.0f);
    float16 ag = clamp(max(max(ir.g, h.g), in.g) - in.g, 0.0f, 1.0f);
    float16 ab = clamp(max(max(ir.b, h.b), in.b) - in.b, 0.0f, 1.0f);
    ar = clamp(max(1.2f * ar, ag), 0.0f, 1.0f);
    ag = min(0.892f * ar, ag);
    float e = (1.87f - scattering / 1.8f) / 1.2f;
    ar = clamp(halation_powr(lanes_log2(ar), e), 0.0f, 1.0f);
    ag = clamp(halation_powr(lanes_log2(ag), e), 0.0f, 1.0f);
    ab = clamp(halation_powr(lanes_log2(ab), e), 0.0f, 1.0f);

    float16 rr = mix(in.r, in.r + ar, mask_luminance);
    float16 rg = mix(in.g, in.g + ag, mask_luminance);
    float16 rb = mix(in.b, in.b + ab, mask_luminance);

    float16 luminance = in.r * 0.631f + in.g * 0.1845f + in.b * 0.1845f;
    float16 scattering_mask = mix(luminance, vlgr_splat_float16(0.0f), 1.0f - scattering);

    /* Red is raised to two powers: its logarithm serves both. */
    float16 log_r = lanes_log2(rr);
    float16 red_impact = halation_powr(log_r, 2.4f);
    float16 tr = rr;
    float16 tg = rg;
    float16 tb = rb;
    rr = mix(rr, clamp(halation_powr(log_r, 0.20f * scattering_amp), 0.0f, 1.0f), scattering_mask);
    rg = mix(rg, clamp(halation_powr(lanes_log2(rg), 0.95f), 0.0f, 1.0f), scattering_mask);
    rb = mix(rb, clamp(halation_powr(lanes_log2(rb), 1.1f), 0.0f, 1.0f), scattering_mask);
    rr = mix(tr, rr, red_impact);
    rg = mix(tg, rg, red_impact);
    rb = mix(tb, rb, red_impact);

    float16 lr = clamp(rr - in.r, 0.0f, 1.0f);
    float16 lg = clamp(rg - in.g, 0.0f, 1.0f);
    float16 lb = clamp(rb - in.b, 0.0f, 1.0f);
    lg = mix(0.732f * min(lr, lg), lg, lr);

    int2 mask_size = image_size(overscan_mask);
    if (mask_size.x > 1 && mask_size.y > 1) {
        TexelLanes m = read_sampled_lanes(overscan_mask, run);
        lr = lr * m.r;
        lg = lg * m.g;
        lb = lb * m.b;
    }

    rr = in.r + lr;
    rg = in.g + lg;
    rb = in.b + lb;
    if (defringe > 0.0f) {
        rb = mix(rb, vlgr_splat_float16(0.0f), defringe * lr);
    }
    TexelLanes result;
    result.r = mix(in.r, rr, impact);
    result.g = mix(in.g, rg, impact);
    result.b = mix(in.b, rb, impact);
    if (mask_mode != 0u) {
        result.r = clamp(result.r - in.r, 0.0f, 1.0f);
        result.g = clamp(result.g - in.g, 0.0f, 1.0f);
        result.b = clamp(result.b - in.b, 0.0f, 1.0f);
    }
    result.a = in.a;
    return result;
}

#endif
