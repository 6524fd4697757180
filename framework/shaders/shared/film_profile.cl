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
    rgb = direction != 0u ? rec709_linear_to_rec709_gamma22(IMPsrgb2rgb(rgb))
                          : IMPrgb2srgb(rec709_gamma22_to_rec709_linear(rgb));
    write_image(destination, tex.gid, to_float4(rgb, in.w));
}
