/* Bloom: the emitter's threshold, brightness and inverse-mask passes, the edge weighting of the
   spread glow and the blender that adds the wide glow to the frame. */
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/texel.h"

VLGR_FUNC float bloom_step(float edge, float x) { return x < edge ? 0.0f : 1.0f; }

/* Emitting pixels keep their colour; the others are scaled by 1 - falloff. */
__kernel void kernel_glowUpperThreshold(__read_only image2d_t source,
    __write_only image2d_t destination, float upper, float falloff)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float4 c = sampled_color(source, tex.size, tex.gid);
    float a = clamp(bloom_step(upper, lum(to_float3(c))), 0.0f, 1.0f);
    float3 rgb = to_float3(c) * mix(clamp(4.0f * a, 0.0f, 1.0f), 1.0f, 1.0f - falloff);
    write_image(destination, tex.gid, to_float4(rgb, c.w));
}

__kernel void kernel_glowReveresedEdges(__read_only image2d_t source,
    __write_only image2d_t destination, uint is_inverse)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float4 c = sampled_color(source, tex.size, tex.gid);
    if (is_inverse != 0u) {
        c = to_float4(1.0f - to_float3(c), c.w);
    }
    write_image(destination, tex.gid, c);
}

/* Exposure gain in stops. */
__kernel void kernel_glowBrightness(__read_only image2d_t blured, __write_only image2d_t destination,
    float level)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float4 c = sampled_color(blured, tex.size, tex.gid);
    write_image(destination, tex.gid, to_float4(to_float3(c) * exp2(level), c.w));
}

__kernel void kernel_glowBlendInverseMask(__read_only image2d_t blured,
    __write_only image2d_t destination, __read_only image2d_t inverse)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float4 b = sampled_color(blured, tex.size, tex.gid);
    float4 i = sampled_color(inverse, tex.size, tex.gid);
    float opacity = lum(clamp(to_float3(i), 0.0f, 1.0f));
    write_image(destination, tex.gid, to_float4(to_float3(b) * opacity, b.w));
}

__kernel void kernel_glowMaskBlender(__read_only image2d_t blured, __write_only image2d_t destination,
    __read_only image2d_t mask)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float4 b = sampled_color(blured, tex.size, tex.gid);
    float4 m = sampled_color(mask, tex.size, tex.gid);
    write_image(destination, tex.gid, to_float4(to_float3(b) * max(m.x, m.y), b.w));
}

/* The glow is held back where the frame is bright (lights_mask_level, by the fourth root of
   the luma); mode true writes the added light alone. The max(glow, b) keeps the blurred glow where the masks would lower it. */
__kernel void kernel_glowBlender(__read_only image2d_t blured, __write_only image2d_t destination,
    __read_only image2d_t source, __read_only image2d_t mask, uint mode, float lights_mask_level,
    float impact, float saturation, __read_only image2d_t overscan_mask)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float4 in = sampled_color(source, tex.size, tex.gid);
    float4 b = sampled_color(blured, tex.size, tex.gid);
    float luma = lum(to_float3(in));
    float4 m = sampled_color(mask, tex.size, tex.gid);

    float mask_opacity = clamp(max(m.x, m.y), 0.0f, 1.0f);
    float luma_mask = clamp(1.0f - mix(0.0f, sqrt(sqrt(luma)), lights_mask_level), 0.0f, 1.0f);

    float4 glow = b * mask_opacity * luma_mask;
    glow = max(glow, b);

    int2 mask_size = image_size(overscan_mask);
    if (mask_size.x > 1 && mask_size.y > 1) {
        glow = glow * sampled_color(overscan_mask, tex.size, tex.gid);
    }

    float4 result = mix(in, max(in, in + glow), luma_mask);
    result = mix(in, result, impact);
    result = clamp(result - in, 0.0f, 1.0f);

    float grey = dot(to_float3(result), kIMP_Y_YCbCr_factor);
    float3 rgb = mix(make_float3(grey, grey, grey), to_float3(result), saturation);
    result = to_float4(rgb, result.w);
    if (mode == 0u) {
        result = result + in;
    }
    write_image(destination, tex.gid, to_float4(to_float3(result), in.w));
}
