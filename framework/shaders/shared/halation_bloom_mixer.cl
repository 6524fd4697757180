/* Combines the halation result (the whole frame) and the bloom glow (added light only), each
   optional and each either added to the frame or shown alone. Differences are not clamped. */
#include "framework/shaders/shared/glow_blender.h"
#include "framework/shaders/shared/halation_layer.h"
#include "gpu/kernels/texel.h"

/* The table of the mixer at one texel; hal and glow are read only where their pass is enabled. */
VLGR_FUNC float4 halation_bloom_mix(float4 in, float4 hal, float4 glow, uint bloom_enabled, uint halation_enabled,
    uint bloom_mask_mode, uint halation_mask_mode)
{
    float4 result = in;
    if (halation_enabled != 0u) {
        float4 hal_light = halation_mask_mode != 0u ? hal - in : hal;
        if (bloom_enabled != 0u) {
            if (bloom_mask_mode != 0u) {
                result = halation_mask_mode != 0u ? max(hal_light, glow) : glow;
            } else {
                result = halation_mask_mode != 0u ? hal_light : hal_light + glow;
            }
        } else {
            result = hal_light;
        }
    } else if (bloom_enabled != 0u) {
        result = bloom_mask_mode != 0u ? glow : glow + in;
    }
    return make_float4(result.x, result.y, result.z, in.w);
}

__kernel void kernel_halation_bloom_mixer(__read_only image2d_t source,
    __write_only image2d_t destination, __read_only image2d_t bloom_source,
    __read_only image2d_t halation_source, uint bloom_enabled, uint halation_enabled,
    uint bloom_mask_mode, uint halation_mask_mode)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float4 in = sampled_color(source, tex.size, tex.gid);
    float4 zero = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    float4 hal = halation_enabled != 0u ? sampled_color(halation_source, tex.size, tex.gid) : zero;
    float4 glow = bloom_enabled != 0u ? sampled_color(bloom_source, tex.size, tex.gid) : zero;
    write_image(destination, tex.gid,
        halation_bloom_mix(in, hal, glow, bloom_enabled, halation_enabled, bloom_mask_mode, halation_mask_mode));
}

/* Both passes enabled: the halation's layer pass and the bloom's glow blender worked out at the
   texel and mixed there, so neither result goes through a texture of its own. The arguments
   after the destination are the layer's (its work textures and the values it reads), then the
   glow blender's, then the mixer's mask modes. */
__kernel void kernel_halation_bloom_mixer_fused(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image2d_t resampled, __read_only image2d_t halation, __read_only image2d_t halation_mask,
    uint halation_view, float halation_impact, float scattering, float scattering_amp, float defringe,
    __read_only image2d_t halation_overscan_mask, __read_only image2d_t blured, __read_only image2d_t glow_mask,
    uint bloom_view, float lights_mask_level, float bloom_impact, float saturation,
    __read_only image2d_t bloom_overscan_mask, uint bloom_mask_mode, uint halation_mask_mode)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float4 in = sampled_color(source, tex.size, tex.gid);
    float4 hal = halation_layer_color(in, sampled_color(resampled, tex.size, tex.gid),
        sampled_color(halation, tex.size, tex.gid), sampled_color(halation_mask, tex.size, tex.gid),
        halation_overscan_mask, tex, halation_view, halation_impact, scattering, scattering_amp, defringe);
    float4 glow = glow_blender_color(in, sampled_color(blured, tex.size, tex.gid),
        sampled_color(glow_mask, tex.size, tex.gid), bloom_overscan_mask, tex, bloom_view, lights_mask_level,
        bloom_impact, saturation);
    write_image(destination, tex.gid, halation_bloom_mix(in, hal, glow, 1u, 1u, bloom_mask_mode, halation_mask_mode));
}
