/* Combines the halation result (the whole frame) and the bloom glow (added light only), each
   optional and each either added to the frame or shown alone. Differences are not clamped. */
#include "gpu/kernels/texel.h"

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
    float4 result = in;
    if (halation_enabled != 0u) {
        float4 hal = sampled_color(halation_source, tex.size, tex.gid);
        float4 hal_light = halation_mask_mode != 0u ? hal - in : hal;
        if (bloom_enabled != 0u) {
            float4 glow = sampled_color(bloom_source, tex.size, tex.gid);
            if (bloom_mask_mode != 0u) {
                result = halation_mask_mode != 0u ? max(hal_light, glow) : glow;
            } else {
                result = halation_mask_mode != 0u ? hal_light : hal_light + glow;
            }
        } else {
            result = hal_light;
        }
    } else if (bloom_enabled != 0u) {
        float4 glow = sampled_color(bloom_source, tex.size, tex.gid);
        result = bloom_mask_mode != 0u ? glow : glow + in;
    }
    write_image(destination, tex.gid, make_float4(result.x, result.y, result.z, in.w));
}
