/* A film or print stock: the frame looked up in the stock's under-, normal- and over-exposure
   cubes and blended by the exposure index, with an optional paper curve and highlight
   compression around the lookup; and the Rec.709 to sRGB curve change ahead of it. */
#include "framework/shaders/shared/color_library.h"
#include "gpu/kernels/clut_lookup.h"
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/texel.h"

/* The paper's response, compensated. */
VLGR_FUNC float3 film_profile_paper(float3 r)
{
    return ((1.004f * r - 1.52f) * r + 1.506f) * r - 0.0004737f;
}

/* The highlight roll-off applied after the lookup. */
VLGR_FUNC float3 film_profile_compression(float3 v)
{
    return ((-0.4416f * v + 0.9426f) * v + 0.4978f) * v - 0.0003523f;
}

__kernel void kernel_velgrane_film_profile(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image3d_t under, __read_only image3d_t normal, __read_only image3d_t over, float opacity,
    float iso_index, float mixing_opacity, uint compression_enabled, float compression_impact,
    uint compensate_paper)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float4 in = sampled_color(source, tex.size, tex.gid);
    float3 c = to_float3(in);
    float3 x = compression_enabled != 0u ? mix(c, c * 0.9f + 0.1f, compression_impact) : c;
    float3 n = to_float3(clut_read_3d_mirrored(normal, x));
    /* Only the side of the index is read. */
    float3 side = iso_index <= 0.0f ? to_float3(clut_read_3d_mirrored(under, x))
                                    : to_float3(clut_read_3d_mirrored(over, x));
    float3 result = mix(n, side, 1.0f - mixing_opacity);
    if (compensate_paper != 0u) {
        result = film_profile_paper(result);
    }
    float3 color = mix(c, result, opacity);
    if (compensate_paper != 0u) {
        color = clamp(color, 0.0f, 1.0f);
    }
    if (compression_enabled != 0u) {
        color = mix(color, film_profile_compression(color), compression_impact);
    }
    write_image(destination, tex.gid, to_float4(color, in.w));
}

/* The two curves of a direction in one power per channel: the Rec.709 power followed by the
   sRGB one is a single power of the same base, (x^p)^q = x^(p q), taken as 2^(q p log2 x) on
   the three channels at once (the library's per-channel general pow makes this pass dozens of
   copies long on a CPU device). Each branch is computed for all channels and chosen per
   channel. */

/* Rec.709 decode, then sRGB encode. Below 0.081 the decode is linear, c / 4.5, and the encode
   takes that value's power (or its linear part at or below 0.0031308); above, the decoded value
   is at least 0.018, always on the encode's power. */
VLGR_FUNC float3 film_normalize_to_srgb(float3 c)
{
    float3 d = c / 4.5f;
    float3 toe = d * 12.92f;
    float3 x = make_float3(c.x < 0.081f ? d.x : (c.x + 0.099f) / 1.099f,
        c.y < 0.081f ? d.y : (c.y + 0.099f) / 1.099f, c.z < 0.081f ? d.z : (c.z + 0.099f) / 1.099f);
    float3 y = make_float3(c.x < 0.081f ? 1.0f / kIMP_RGB2SRGB_Gamma : 1.0f / (0.45f * kIMP_RGB2SRGB_Gamma),
        c.y < 0.081f ? 1.0f / kIMP_RGB2SRGB_Gamma : 1.0f / (0.45f * kIMP_RGB2SRGB_Gamma), c.z < 0.081f ? 1.0f / kIMP_RGB2SRGB_Gamma : 1.0f / (0.45f * kIMP_RGB2SRGB_Gamma));
    float3 curve = exp2(log2(x) * y) * 1.055f - 0.055f;
    return make_float3(c.x < 0.081f && d.x <= 0.0031308f ? toe.x : curve.x,
        c.y < 0.081f && d.y <= 0.0031308f ? toe.y : curve.y, c.z < 0.081f && d.z <= 0.0031308f ? toe.z : curve.z);
}

/* sRGB decode, then Rec.709 encode. At or below 0.04045 both are linear; above, the decoded
   value a^2.4 (a = (c + 0.055) / 1.055) stays linear in the encode below 0.018, where
   2.4 log2 a < log2 0.018, and otherwise gives 1.099 a^(2.4 x 0.45) - 0.099. */
VLGR_FUNC float3 film_normalize_to_rec709(float3 c)
{
    float3 linear = c / 12.92f * 4.5f;
    float3 l = log2((c + 0.055f) / 1.055f);
    const float low = -5.7958593f; /* log2 0.018 */
    float3 y = make_float3(l.x * kIMP_RGB2SRGB_Gamma < low ? kIMP_RGB2SRGB_Gamma : kIMP_RGB2SRGB_Gamma * 0.45f, l.y * kIMP_RGB2SRGB_Gamma < low ? kIMP_RGB2SRGB_Gamma : kIMP_RGB2SRGB_Gamma * 0.45f,
        l.z * kIMP_RGB2SRGB_Gamma < low ? kIMP_RGB2SRGB_Gamma : kIMP_RGB2SRGB_Gamma * 0.45f);
    float3 p = exp2(l * y);
    float3 toe = p * 4.5f;
    float3 curve = p * 1.099f - 0.099f;
    return make_float3(c.x <= 0.04045f ? linear.x : (l.x * kIMP_RGB2SRGB_Gamma < low ? toe.x : curve.x),
        c.y <= 0.04045f ? linear.y : (l.y * kIMP_RGB2SRGB_Gamma < low ? toe.y : curve.y),
        c.z <= 0.04045f ? linear.z : (l.z * kIMP_RGB2SRGB_Gamma < low ? toe.z : curve.z));
}

/* Direction 0: Rec.709-encoded to sRGB-encoded; otherwise back, the exact inverse. */
__kernel void kernel_velgrane_clut_normalize(__read_only image2d_t source, __write_only image2d_t destination,
    uint direction)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float4 in = sampled_color(source, tex.size, tex.gid);
    float3 rgb = to_float3(in);
    rgb = direction != 0u ? film_normalize_to_rec709(rgb) : film_normalize_to_srgb(rgb);
    write_image(destination, tex.gid, to_float4(rgb, in.w));
}
