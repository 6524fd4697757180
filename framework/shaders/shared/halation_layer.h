/* The colour of the halation layer pass at one texel, shared by the layer kernel and the mixer's
   single final launch. */
#ifndef VLGR_HALATION_LAYER_H
#define VLGR_HALATION_LAYER_H

#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/texel.h"

/* x^y for x >= 0 through exp2 and log2, which this device evaluates many times faster than
   pow; 0 stays 0 and a negative base gives NaN, as pow does. */
VLGR_FUNC float4 halation_powr(float4 x, float4 y) { return exp2(y * log2(x)); }

/* in: the frame; ir, h, hm: the resampled copy, the spread glow and its mask at this texel; the
   overscan mask weighs the light when it is larger than 1 x 1. Alpha is in's. */
VLGR_FUNC float4 halation_layer_color(float4 in, float4 ir, float4 h, float4 hm, __read_only image2d_t overscan_mask,
    Texel2d tex, uint mask_mode, float impact, float scattering, float scattering_amp, float defringe)
{
    float mask_luminance = lum(to_float3(hm));

    float4 color = max(max(ir, h), in);
    float4 alpha = clamp(color - in, 0.0f, 1.0f);
    alpha.x = clamp(max(1.2f * alpha.x, alpha.y), 0.0f, 1.0f);
    alpha.y = min(0.892f * alpha.x, alpha.y);
    float e = (1.87f - scattering / 1.8f) / 1.2f;
    alpha = clamp(halation_powr(alpha, make_float4(e, e, e, e)), 0.0f, 1.0f);

    float4 result = mix(in, in + alpha, mask_luminance);

    float luminance = dot(to_float3(in), make_float3(0.631f, 0.1845f, 0.1845f));
    float scattering_mask = mix(luminance, 0.0f, 1.0f - scattering);

    /* The four powers in one vector call (this device computes vectors far faster than
       scalars): red, green and blue scattered, and the red impact in the last lane. */
    float4 tmp = result;
    float4 powers = halation_powr(make_float4(result.x, result.y, result.z, result.x),
        make_float4(0.20f * scattering_amp, 0.95f, 1.1f, 2.4f));
    float red_impact = powers.w;
    result.x = mix(result.x, clamp(powers.x, 0.0f, 1.0f), scattering_mask);
    result.y = mix(result.y, clamp(powers.y, 0.0f, 1.0f), scattering_mask);
    result.z = mix(result.z, clamp(powers.z, 0.0f, 1.0f), scattering_mask);
    result = mix(tmp, result, red_impact);

    float4 final_light = clamp(result - in, 0.0f, 1.0f);
    final_light.y = mix(0.732f * min(final_light.x, final_light.y), final_light.y, final_light.x);

    int2 mask_size = image_size(overscan_mask);
    if (mask_size.x > 1 && mask_size.y > 1) {
        final_light = final_light * sampled_color(overscan_mask, tex.size, tex.gid);
    }

    result = in + final_light;
    if (defringe > 0.0f) {
        result.z = mix(result.z, 0.0f, defringe * final_light.x);
    }
    result = mix(in, result, impact);
    if (mask_mode != 0u) {
        result = clamp(result - in, 0.0f, 1.0f);
    }
    return make_float4(result.x, result.y, result.z, in.w);
}

#endif
