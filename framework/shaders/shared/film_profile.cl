/* A film or print stock: the frame looked up in the stock's under-, normal- and over-exposure
   cubes and blended by the exposure index, with an optional paper curve and highlight
   compression around the lookup; and the Rec.709 to sRGB curve change ahead of it. */
#include "framework/shaders/shared/color_library.h"
#include "framework/shaders/shared/texel_lanes.h"
#include "gpu/kernels/lanes_math.h"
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
   sRGB one is a single power of the same base, (x^p)^q = x^(p q), taken as 2^(q p log2 x). Each
   branch is computed on every lane and chosen per lane; sixteen texels of a row run at once,
   one float16 per channel (this chain of transcendental steps is the whole pass). Infinities
   and NaN give themselves, as the curves' own arithmetic would. */

/* Rec.709 decode, then sRGB encode. Below 0.081 the decode is linear, c / 4.5, and the encode
   takes that value's power, or its linear part at or below 0.0031308 (only reached below
   0.081); above, the decoded value is at least 0.018, always on the encode's power. */
VLGR_FUNC float16 film_normalize_to_srgb(float16 c)
{
    float16 d = c * (1.0f / 4.5f);
    float16 toe = d * 12.92f;
    float16 below = vlgr_splat_float16(0.081f);
    float16 x = vlgr_where_less(c, below, d, (c + 0.099f) * (1.0f / 1.099f));
    float16 y = vlgr_where_less(c, below, vlgr_splat_float16(1.0f / kIMP_RGB2SRGB_Gamma),
        vlgr_splat_float16(1.0f / (0.45f * kIMP_RGB2SRGB_Gamma)));
    /* Where the power is chosen x is above 0.003 and y below 1, so that for every finite c the
       unchecked forms answer. */
    float16 curve = lanes_exp2_normal(lanes_log2_positive(x) * y) * 1.055f - 0.055f;
    float16 encoded = vlgr_where_less_equal(d, vlgr_splat_float16(0.0031308f), toe, curve);
    return vlgr_where_less(fabs(c), as_float16(vlgr_splat_uint16(0x7f800000u)), encoded, c);
}

/* sRGB decode, then Rec.709 encode. At or below 0.04045 both are linear; above, the decoded
   value a^2.4 (a = (c + 0.055) / 1.055) stays linear in the encode below 0.018, where
   2.4 log2 a < log2 0.018, and otherwise gives 1.099 a^(2.4 x 0.45) - 0.099. */
VLGR_FUNC float16 film_normalize_to_rec709(float16 c)
{
    float16 linear = c * (4.5f / 12.92f);
    /* a is above 0.09 wherever the power is chosen. */
    float16 l = lanes_log2_positive((c + 0.055f) * (1.0f / 1.055f));
    float16 decoded = l * kIMP_RGB2SRGB_Gamma;
    float16 low = vlgr_splat_float16(-5.7958593f); /* log2 0.018 */
    float16 y = vlgr_where_less(decoded, low, vlgr_splat_float16(kIMP_RGB2SRGB_Gamma),
        vlgr_splat_float16(kIMP_RGB2SRGB_Gamma * 0.45f));
    /* The checked 2^x: for c above 2^118 the power overflows to infinity. */
    float16 p = lanes_exp2(l * y);
    float16 encoded = vlgr_where_less(decoded, low, p * 4.5f, p * 1.099f - 0.099f);
    float16 result = vlgr_where_less_equal(c, vlgr_splat_float16(0.04045f), linear, encoded);
    return vlgr_where_less(fabs(c), as_float16(vlgr_splat_uint16(0x7f800000u)), result, c);
}

/* Direction 0: Rec.709-encoded to sRGB-encoded; otherwise back, the exact inverse. */
__kernel void kernel_velgrane_clut_normalize(__read_only image2d_t source, __write_only image2d_t destination,
    uint direction)
{
    TexelRun run = get_texel_run(destination);
    if (!texel_run_inside(run)) {
        return;
    }
    TexelLanes lanes = read_texel_lanes(source, run);
    if (direction != 0u) {
        lanes.r = film_normalize_to_rec709(lanes.r);
        lanes.g = film_normalize_to_rec709(lanes.g);
        lanes.b = film_normalize_to_rec709(lanes.b);
    } else {
        lanes.r = film_normalize_to_srgb(lanes.r);
        lanes.g = film_normalize_to_srgb(lanes.g);
        lanes.b = film_normalize_to_srgb(lanes.b);
    }
    write_texel_lanes(destination, run, lanes);
}
