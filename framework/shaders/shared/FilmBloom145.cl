/* Bloom: the emitter's threshold, brightness and inverse-mask passes, the edge weighting of the
   spread glow and the blender that adds the wide glow to the frame. */
#include "framework/shaders/shared/glow_blender.h"
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/half_round.h"
#include "gpu/kernels/sampled_lanes.h"
#include "gpu/kernels/texel.h"

/* lum() on lanes, its products summed in the same order. */
VLGR_FUNC float16 bloom_luma_lanes(float16 r, float16 g, float16 b) { return r * 0.299f + g * 0.587f + b * 0.114f; }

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

/* A run of texels per work item (texel_lanes.h). */
__kernel void kernel_glowBlender(__read_only image2d_t blured, __write_only image2d_t destination,
    __read_only image2d_t source, __read_only image2d_t mask, uint mode, float lights_mask_level,
    float impact, float saturation, __read_only image2d_t overscan_mask)
{
    TexelRun run = get_texel_run(destination);
    if (!texel_run_inside(run)) {
        return;
    }
    write_texel_lanes(destination, run,
        glow_blender_lanes(read_sampled_lanes(source, run), read_sampled_lanes(blured, run),
            read_sampled_lanes(mask, run), overscan_mask, run, mode, lights_mask_level, impact, saturation));
}

/* The emitter's last two steps and the mask blender after it in one launch: the blurred glow
   raised by the exposure gain (kernel_glowBrightness) and weighed by the inverse mask
   (kernel_glowBlendInverseMask), written back to the glow, and with `blend` the glow as the glow
   texture holds it times the edges (kernel_glowMaskBlender) into the mask blender's destination.
   The glow texture is half-float: the value between the first two steps and the one the mask
   blender reads are rounded to half as it would store them. The inverse mask may be a shrunk
   copy, sampled as the resize to the glow's size would sample it, and rounded to half with
   `inverse_half` as that resize's texture would store it. Each item reads only its own texels of
   the glow. A run of texels per work item (texel_lanes.h); all the textures have the glow's
   size but the inverse mask. */
__kernel void kernel_bloom_brightness_mask_blend(__read_only image2d_t glow, __write_only image2d_t destination,
    __read_only image2d_t inverse, __read_only image2d_t edges, __write_only image2d_t blended, float level,
    uint inverse_half, uint blend)
{
    TexelRun run = get_texel_run(destination);
    if (!texel_run_inside(run)) {
        return;
    }
    TexelLanes c = read_sampled_lanes(glow, run);
    float gain = exp2(level);
    TexelLanes bright;
    bright.r = vlgr_round_to_half16(c.r * gain);
    bright.g = vlgr_round_to_half16(c.g * gain);
    bright.b = vlgr_round_to_half16(c.b * gain);
    bright.a = vlgr_round_to_half16(c.a);
    TexelLanes i = read_sampled_lanes(inverse, run);
    if (inverse_half != 0u) {
        i.r = vlgr_round_to_half16(i.r);
        i.g = vlgr_round_to_half16(i.g);
        i.b = vlgr_round_to_half16(i.b);
    }
    float16 opacity = bloom_luma_lanes(clamp(i.r, 0.0f, 1.0f), clamp(i.g, 0.0f, 1.0f), clamp(i.b, 0.0f, 1.0f));
    TexelLanes weighed = bright;
    weighed.r = bright.r * opacity;
    weighed.g = bright.g * opacity;
    weighed.b = bright.b * opacity;
    write_texel_lanes(destination, run, weighed);
    if (blend == 0u) {
        return;
    }
    TexelLanes b = weighed;
    b.r = vlgr_round_to_half16(weighed.r);
    b.g = vlgr_round_to_half16(weighed.g);
    b.b = vlgr_round_to_half16(weighed.b);
    TexelLanes m = read_sampled_lanes(edges, run);
    float16 mask = max(m.r, m.g);
    b.r = b.r * mask;
    b.g = b.g * mask;
    b.b = b.b * mask;
    write_texel_lanes(blended, run, b);
}

/* The glow's complement (kernel_glowReveresedEdges) at tap (i, j), rounded to half with
   round_half as the complement's texture would store it. */
VLGR_FUNC float4 bloom_reversed_tap(__read_only image2d_t glow, int i, int j, uint round_half)
{
    float4 c = read_image(glow, make_int2(i, j));
    float4 r = to_float4(1.0f - to_float3(c), c.w);
    return round_half != 0u ? vlgr_round_to_half4(r) : r;
}

/* The glow blended by the edges (kernel_glowMaskBlender) at tap (i, j), rounded to half with
   round_half as the blend's texture would store it. */
VLGR_FUNC float4 bloom_mask_blend_tap(
    __read_only image2d_t glow, __read_only image2d_t edges, int i, int j, uint round_half)
{
    float4 b = read_image(glow, make_int2(i, j));
    float4 m = read_image(edges, make_int2(i, j));
    float4 r = to_float4(to_float3(b) * max(m.x, m.y), b.w);
    return round_half != 0u ? vlgr_round_to_half4(r) : r;
}

/* A reduction that samples an image another pass would have written first: texel gid of the
   destination as sampled_color reads it (the tap itself at equal sizes, else the bilinear mix
   of tex2D_bilinear, step by step as there), each tap made by TAP(i, j). */
#define BLOOM_SAMPLED_TAPS(source, TAP)                                                            \
    Texel2d tex = get_texel2d(destination);                                                        \
    if (!get_texel_boundary(tex)) {                                                                \
        return;                                                                                    \
    }                                                                                              \
    int2 size = image_size(source);                                                                \
    if (size.x == tex.size.x && size.y == tex.size.y) {                                            \
        write_image(destination, tex.gid, TAP(tex.gid.x, tex.gid.y));                              \
        return;                                                                                    \
    }                                                                                              \
    float x = vlgr_edge_ratio(tex.gid.x, tex.size.x) * (float)(size.x - 1);                        \
    float y = vlgr_edge_ratio(tex.gid.y, tex.size.y) * (float)(size.y - 1);                        \
    float px = x - 0.1f;                                                                           \
    float py = y - 0.1f;                                                                           \
    float fi = floor(px);                                                                          \
    float fj = floor(py);                                                                          \
    float fx = px - fi;                                                                            \
    float fy = py - fj;                                                                            \
    int i = (int)fi;                                                                               \
    int j = (int)fj;                                                                               \
    float4 top = mix(TAP(i, j), TAP(i + 1, j), fx);                                                \
    float4 bottom = mix(TAP(i, j + 1), TAP(i + 1, j + 1), fx);                                     \
    write_image(destination, tex.gid, mix(top, bottom, fy))

/* The fast blur's shrink of the inverse mask with the complement taken tap by tap, so that the
   complement is never written at the glow's size. */
__kernel void kernel_bloom_reversed_shrink(__read_only image2d_t glow, __write_only image2d_t destination,
    uint round_half)
{
#define BLOOM_REVERSED_TAP(i, j) bloom_reversed_tap(glow, i, j, round_half)
    BLOOM_SAMPLED_TAPS(glow, BLOOM_REVERSED_TAP);
#undef BLOOM_REVERSED_TAP
}

/* The diffusion blur's shrink of the mask blender's result with the blend made tap by tap from
   the glow and the edges (both of one size), so that the blend is never written at their
   size. */
__kernel void kernel_bloom_mask_blend_shrink(__read_only image2d_t glow, __write_only image2d_t destination,
    __read_only image2d_t edges, uint round_half)
{
#define BLOOM_MASK_BLEND_TAP(i, j) bloom_mask_blend_tap(glow, edges, i, j, round_half)
    BLOOM_SAMPLED_TAPS(glow, BLOOM_MASK_BLEND_TAP);
#undef BLOOM_MASK_BLEND_TAP
}

#undef BLOOM_SAMPLED_TAPS
