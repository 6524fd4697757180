/* Halation: the soft mask of a frame's bright areas, the contrast curve that isolates them in
   the working copy, and the layer pass that adds the spread glow to the frame, weighted
   towards red. */
#include "framework/shaders/shared/kernel_utils.h"
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/texel.h"

/* The library's ramp on each component; equal edges give a step. */
VLGR_FUNC float4 halation_smoothstep(float e0, float e1, float4 x)
{
    return make_float4(vlgr_smoothstep(e0, e1, x.x), vlgr_smoothstep(e0, e1, x.y),
        vlgr_smoothstep(e0, e1, x.z), vlgr_smoothstep(e0, e1, x.w));
}

__kernel void kernel_halation_mask(__read_only image2d_t source, __write_only image2d_t destination,
    float low, float high)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float4 c = sampled_color(source, tex.size, tex.gid);
    float4 r = 1.0f - halation_smoothstep(clamp(low, 0.0f, 1.0f), clamp(high, 0.0f, 1.0f), c);
    write_image(destination, tex.gid, make_float4(r.x, r.y, r.z, c.w));
}

/* `high` is part of the signature the host binds; the curve does not use it. */
__kernel void kernel_halation_contrast(__read_only image2d_t source,
    __write_only image2d_t destination, float low, float high)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    (void)high;
    float4 c = sampled_color(source, tex.size, tex.gid);
    float4 r = halation_smoothstep(low, 1.0f, c);
    write_image(destination, tex.gid, make_float4(r.x, r.y, r.z, c.w));
}

/* `threshold`, `low`, `high` and `power` are bound by the host and not read here. */
/* x^y for x >= 0 through exp2 and log2, which this device evaluates many times faster than
   pow; 0 stays 0 and a negative base gives NaN, as pow does. */
VLGR_FUNC float4 halation_powr(float4 x, float4 y) { return exp2(y * log2(x)); }

__kernel void kernel_halation_layer(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image2d_t resampled, __read_only image2d_t halation,
    __read_only image2d_t halation_mask, uint mask_mode, float impact, float threshold, float low,
    float high, float scattering, float scattering_amp, float defringe, float power,
    __read_only image2d_t overscan_mask)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    (void)threshold;
    (void)low;
    (void)high;
    (void)power;
    float4 in = sampled_color(source, tex.size, tex.gid);
    float4 ir = sampled_color(resampled, tex.size, tex.gid);
    float4 h = sampled_color(halation, tex.size, tex.gid);
    float4 hm = sampled_color(halation_mask, tex.size, tex.gid);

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
    write_image(destination, tex.gid, make_float4(result.x, result.y, result.z, in.w));
}
