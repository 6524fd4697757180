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

/* The fraction of the resizer's -0.1 texel shift where an image is read at its own size, at
   column or row c. The position is the texel's own: the resizer's index / (n - 1) * (n - 1) may
   round to a neighbouring float. */
VLGR_FUNC float bloom_shift_fraction(int c)
{
    float p = (float)c - 0.1f;
    return p - floor(p);
}

/* On row r of the edge map, the horizontal mixes of tex2D_bilinear for the columns c and c1
   (c1 is c or c + 1), from the three texels c - 1 .. c + 1 (read clamped). Red and green only:
   the mask blender reads no other channel. */
VLGR_FUNC float4 bloom_edge_row_mixes(__read_only image2d_t map, int c, int c1, int r)
{
    float4 m0 = read_image(map, make_int2(c - 1, r));
    float4 m1 = read_image(map, make_int2(c, r));
    float2 left = mix(make_float2(m0.x, m0.y), make_float2(m1.x, m1.y), bloom_shift_fraction(c));
    if (c1 == c) {
        return make_float4(left.x, left.y, left.x, left.y);
    }
    float4 m2 = read_image(map, make_int2(c1, r));
    float2 right = mix(make_float2(m1.x, m1.y), make_float2(m2.x, m2.y), bloom_shift_fraction(c1));
    return make_float4(left.x, left.y, right.x, right.y);
}

/* The edge map's bilinear resize to its own size at the two taps of a row (red and green of
   each), from the row mixes above and below it, rounded to half with round_half as that
   resize's texture would store it. */
VLGR_FUNC float4 bloom_edges_at(float4 above, float4 below, float fy, uint round_half)
{
    float4 e = mix(above, below, fy);
    return round_half != 0u ? vlgr_round_to_half4(e) : e;
}

/* kernel_glowMaskBlender at tap (i, j): the glow weighed by the larger of red and green of its
   edges (unrounded: the four taps are rounded at once). */
VLGR_FUNC float4 bloom_weighted_tap(__read_only image2d_t glow, int i, int j, float red, float green)
{
    float4 b = read_image(glow, make_int2(i, j));
    return to_float4(to_float3(b) * max(red, green), b.w);
}

/* The diffusion blur's shrink of the mask blender's result with the blend made tap by tap from
   the glow and the edge map before its resize to the glow's own size, so that neither the
   blend nor the resized edges are written at that size. The resize (the -0.1 texel shift) is
   taken in the reads: the two taps of each axis share the middle of three texels, so the
   shrink's four taps read the map's 3 x 3 texels around them and mix each row once. */
__kernel void kernel_bloom_mask_blend_shrink(__read_only image2d_t glow, __write_only image2d_t destination,
    __read_only image2d_t edge_map, uint round_half)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    int2 size = image_size(glow);
    bool equal = size.x == tex.size.x && size.y == tex.size.y;
    int i = tex.gid.x;
    int j = tex.gid.y;
    float fx = 0.0f;
    float fy = 0.0f;
    if (!equal) {
        float x = vlgr_edge_ratio(tex.gid.x, tex.size.x) * (float)(size.x - 1);
        float y = vlgr_edge_ratio(tex.gid.y, tex.size.y) * (float)(size.y - 1);
        float px = x - 0.1f;
        float py = y - 0.1f;
        float fi = floor(px);
        float fj = floor(py);
        fx = px - fi;
        fy = py - fj;
        i = (int)fi;
        j = (int)fj;
    }
    /* The taps as the reads clamp them; at the left or top edge both taps of an axis are one. */
    int c0 = clamp(i, 0, size.x - 1);
    int c1 = equal ? c0 : clamp(i + 1, 0, size.x - 1);
    int r0 = clamp(j, 0, size.y - 1);
    int r1 = equal ? r0 : clamp(j + 1, 0, size.y - 1);
    float4 above = bloom_edge_row_mixes(edge_map, c0, c1, r0 - 1);
    float4 middle = bloom_edge_row_mixes(edge_map, c0, c1, r0);
    float4 e0 = bloom_edges_at(above, middle, bloom_shift_fraction(r0), round_half);
    float4 t0 = bloom_weighted_tap(glow, c0, r0, e0.x, e0.y);
    if (equal) {
        write_image(destination, tex.gid, round_half != 0u ? vlgr_round_to_half4(t0) : t0);
        return;
    }
    float4 e1 = r1 != r0
        ? bloom_edges_at(middle, bloom_edge_row_mixes(edge_map, c0, c1, r1), bloom_shift_fraction(r1), round_half)
        : e0;
    /* The blend's four taps rounded as its texture would store them, in one conversion. */
    float16 taps = make_float16_quarters(t0, bloom_weighted_tap(glow, c1, r0, e0.z, e0.w),
        bloom_weighted_tap(glow, c0, r1, e1.x, e1.y), bloom_weighted_tap(glow, c1, r1, e1.z, e1.w));
    if (round_half != 0u) {
        taps = vlgr_round_to_half16(taps);
    }
    float4 top = mix(vlgr_quarter0(taps), vlgr_quarter1(taps), fx);
    float4 bottom = mix(vlgr_quarter2(taps), vlgr_quarter3(taps), fx);
    write_image(destination, tex.gid, mix(top, bottom, fy));
}

#undef BLOOM_SAMPLED_TAPS
