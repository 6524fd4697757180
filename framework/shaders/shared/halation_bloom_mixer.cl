/* Combines the halation result (the whole frame) and the bloom glow (added light only), each
   optional and each either added to the frame or shown alone. Differences are not clamped. */
#include "framework/shaders/shared/glow_blender.h"
#include "framework/shaders/shared/halation_layer.h"
#include "gpu/kernels/half_round.h"

/* A run's lanes rounded to half-float as a half-float texture of them would store them. */
VLGR_FUNC TexelLanes mixer_round_to_half(TexelLanes lanes)
{
    lanes.r = vlgr_round_to_half16(lanes.r);
    lanes.g = vlgr_round_to_half16(lanes.g);
    lanes.b = vlgr_round_to_half16(lanes.b);
    lanes.a = vlgr_round_to_half16(lanes.a);
    return lanes;
}

/* The table of the mixer for one channel of a run; hal and glow are read only where their pass
   is enabled. */
VLGR_FUNC float16 halation_bloom_mix(float16 in, float16 hal, float16 glow, uint bloom_enabled, uint halation_enabled,
    uint bloom_mask_mode, uint halation_mask_mode)
{
    float16 result = in;
    if (halation_enabled != 0u) {
        float16 hal_light = halation_mask_mode != 0u ? hal - in : hal;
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
    return result;
}

VLGR_FUNC TexelLanes halation_bloom_mix_lanes(TexelLanes in, TexelLanes hal, TexelLanes glow, uint bloom_enabled,
    uint halation_enabled, uint bloom_mask_mode, uint halation_mask_mode)
{
    in.r = halation_bloom_mix(in.r, hal.r, glow.r, bloom_enabled, halation_enabled, bloom_mask_mode, halation_mask_mode);
    in.g = halation_bloom_mix(in.g, hal.g, glow.g, bloom_enabled, halation_enabled, bloom_mask_mode, halation_mask_mode);
    in.b = halation_bloom_mix(in.b, hal.b, glow.b, bloom_enabled, halation_enabled, bloom_mask_mode, halation_mask_mode);
    return in;
}

/* A run of texels per work item (texel_lanes.h). */
__kernel void kernel_halation_bloom_mixer(__read_only image2d_t source,
    __write_only image2d_t destination, __read_only image2d_t bloom_source,
    __read_only image2d_t halation_source, uint bloom_enabled, uint halation_enabled,
    uint bloom_mask_mode, uint halation_mask_mode)
{
    TexelRun run = get_texel_run(destination);
    if (!texel_run_inside(run)) {
        return;
    }
    TexelLanes in = read_sampled_lanes(source, run);
    TexelLanes hal = in;
    TexelLanes glow = in;
    if (halation_enabled != 0u) {
        hal = read_sampled_lanes(halation_source, run);
    }
    if (bloom_enabled != 0u) {
        glow = read_sampled_lanes(bloom_source, run);
    }
    write_texel_lanes(destination, run,
        halation_bloom_mix_lanes(in, hal, glow, bloom_enabled, halation_enabled, bloom_mask_mode, halation_mask_mode));
}

/* Both passes enabled: the halation's layer pass and the bloom's glow blender worked out on the
   run and mixed there, so neither result goes through a texture of its own. The arguments
   after the destination are the layer's (its work textures and the values it reads), then the
   glow blender's, then the mixer's mask modes. The blurred glow may be the diffusion blur's
   shrunk copy, sampled as its resize to the frame's size would be and, with blured_half,
   rounded to half as that resize's texture would store it. A run of texels per work item. */
__kernel void kernel_halation_bloom_mixer_fused(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image2d_t resampled, __read_only image2d_t halation, __read_only image2d_t halation_mask,
    uint halation_view, float halation_impact, float scattering, float scattering_amp, float defringe,
    __read_only image2d_t halation_overscan_mask, __read_only image2d_t blured, uint blured_half,
    __read_only image2d_t glow_mask,
    uint bloom_view, float lights_mask_level, float bloom_impact, float saturation,
    __read_only image2d_t bloom_overscan_mask, uint bloom_mask_mode, uint halation_mask_mode)
{
    TexelRun run = get_texel_run(destination);
    if (!texel_run_inside(run)) {
        return;
    }
    TexelLanes in = read_sampled_lanes(source, run);
    TexelLanes hal = halation_layer_lanes(in, read_sampled_lanes(resampled, run), read_sampled_lanes(halation, run),
        read_sampled_lanes(halation_mask, run), halation_overscan_mask, run, halation_view, halation_impact,
        scattering, scattering_amp, defringe);
    TexelLanes diffused = read_sampled_lanes(blured, run);
    if (blured_half != 0u) {
        diffused = mixer_round_to_half(diffused);
    }
    TexelLanes glow = glow_blender_lanes(in, diffused, read_sampled_lanes(glow_mask, run),
        bloom_overscan_mask, run, bloom_view, lights_mask_level, bloom_impact, saturation);
    write_texel_lanes(destination, run,
        halation_bloom_mix_lanes(in, hal, glow, 1u, 1u, bloom_mask_mode, halation_mask_mode));
}
