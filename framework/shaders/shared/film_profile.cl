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

/* The library's Rec.709 and sRGB curves on three channels at once, the powers as 2^(y log2 x):
   the library's per-channel general pow makes this pass dozens of copies long on a CPU device.
   Each branch is computed for all channels and chosen per channel. */
VLGR_FUNC float3 film_normalize_pow(float3 x, float y)
{
    return exp2(log2(x) * y);
}

VLGR_FUNC float3 film_normalize_rec709_decode(float3 c)
{
    float3 linear = c / 4.5f;
    float3 curve = film_normalize_pow((c + 0.099f) / 1.099f, 1.0f / 0.45f);
    return make_float3(c.x < 0.081f ? linear.x : curve.x, c.y < 0.081f ? linear.y : curve.y,
        c.z < 0.081f ? linear.z : curve.z);
}

VLGR_FUNC float3 film_normalize_rec709_encode(float3 c)
{
    float3 linear = c * 4.5f;
    float3 curve = film_normalize_pow(c, 0.45f) * 1.099f - 0.099f;
    return make_float3(c.x < 0.018f ? linear.x : curve.x, c.y < 0.018f ? linear.y : curve.y,
        c.z < 0.018f ? linear.z : curve.z);
}

VLGR_FUNC float3 film_normalize_srgb_decode(float3 c)
{
    float3 linear = c / 12.92f;
    float3 curve = film_normalize_pow((c + 0.055f) / 1.055f, kIMP_RGB2SRGB_Gamma);
    return make_float3(c.x <= 0.04045f ? linear.x : curve.x, c.y <= 0.04045f ? linear.y : curve.y,
        c.z <= 0.04045f ? linear.z : curve.z);
}

VLGR_FUNC float3 film_normalize_srgb_encode(float3 c)
{
    float3 linear = c * 12.92f;
    float3 curve = film_normalize_pow(c, 1.0f / kIMP_RGB2SRGB_Gamma) * 1.055f - 0.055f;
    return make_float3(c.x <= 0.0031308f ? linear.x : curve.x, c.y <= 0.0031308f ? linear.y : curve.y,
        c.z <= 0.0031308f ? linear.z : curve.z);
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
    rgb = direction != 0u ? film_normalize_rec709_encode(film_normalize_srgb_decode(rgb))
                          : film_normalize_srgb_encode(film_normalize_rec709_decode(rgb));
    write_image(destination, tex.gid, to_float4(rgb, in.w));
}
