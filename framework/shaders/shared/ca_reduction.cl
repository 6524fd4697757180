/* Chromatic-aberration reduction: a fringe mask found along bright edges of a reduced copy, and
   the full-resolution frame taking the copy's averaged chroma where the mask is strong. */
#include "framework/shaders/shared/color_library.h"
#include "framework/shaders/shared/kernel_utils.h"
#include "framework/shaders/shared/texel_lanes.h"
#include "gpu/kernels/texel_lanes_unrolled.h"
#include "gpu/kernels/texel.h"

/* vlgr_smoothstep of each lane, for distinct edges. */
VLGR_FUNC float16 ca_reduction_smoothstep(float e0, float e1, float16 x)
{
    float16 t = clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

/* IMPrgb2hsv of each lane: hue, saturation and value by the K-vector formulas. */
VLGR_FUNC Float3Lanes ca_reduction_hsv(Float3Lanes c)
{
    float16 s1 = step(c.z, c.y);
    float16 px = mix(c.z, c.y, s1);
    float16 py = mix(c.y, c.z, s1);
    float16 pz = mix(vlgr_splat_float16(-1.0f), vlgr_splat_float16(0.0f), s1);
    float16 pw = mix(vlgr_splat_float16(2.0f / 3.0f), vlgr_splat_float16(-1.0f / 3.0f), s1);
    float16 s2 = step(px, c.x);
    float16 qx = mix(px, c.x, s2);
    float16 qy = mix(py, py, s2);
    float16 qz = mix(pw, pz, s2);
    float16 qw = mix(c.x, px, s2);
    float16 d = qx - min(qw, qy);
    float e = 1.0e-10f;
    return make_float3_lanes(fabs(qz + (qw - qy) / (6.0f * d + e)), d / (qx + e), qx);
}

/* The fringe mask from the edge map (read from the texture being written: each work item reads
   only its own texels there), weighted by how bright the highlights are and by how far the
   colour is from neutral. A work item takes a run of texels (texel_lanes.h). */
__kernel void kernel_ca_reduction_overlay(__read_only image2d_t source,
    __write_only image2d_t destination, __read_only image2d_t ca_path,
    __read_only image2d_t ca_highlights, float ca_reduction, float ca_details)
{
    TexelRun run = get_texel_run(destination);
    if (!texel_run_inside(run)) {
        return;
    }
    TexelLanes src = read_texel_lanes_unrolled(source, run);
    TexelLanes path = read_texel_lanes_unrolled(ca_path, run);
    TexelLanes hi = read_texel_lanes_unrolled(ca_highlights, run);

    float16 zero = vlgr_splat_float16(0.0f);
    float16 luminance = lanes_dot(make_float3_lanes(hi.r, hi.g, hi.b), kIMP_Y_YCbCr_factor);
    float16 luminance_path = path.r + path.g + path.b;
    float16 threshold = ca_reduction_smoothstep(0.5f, 1.0f, luminance);
    float16 threshold_invert =
        mix(zero, 1.0f - (threshold - ca_reduction_smoothstep(0.0f, 0.2f, 1.0f - luminance)), threshold);
    float16 p = mix(zero, ca_reduction_smoothstep(0.2f, 1.0f, luminance_path), threshold_invert);

    /* Away from bright edges p is 0: the colour stays where it is and the mask is 0, so a run
       without a bright edge does not work out the hue-neutral colour. */
    float weights[VLGR_TEXEL_LANES];
    vlgr_store_float16(p, weights);
    bool edge = false;
    for (int i = 0; i < run.count; ++i) {
        edge = edge || weights[i] > 0.0f;
    }
    TexelLanes mask = src;
    mask.r = zero;
    mask.g = zero;
    mask.b = zero;
    if (edge) {
        Float3Lanes rgb = make_float3_lanes(src.r, src.g, src.b);
        Float3Lanes hsv = ca_reduction_hsv(rgb);
        float16 hue = hsv.x;
        float16 lx = clamp(hue * 4.0f, 0.0f, 1.0f);
        /* The colour of hue 0 at the texel's saturation and value (IMPhsv2rgb). */
        float3 hue_zero_p = make_float3(fabs(vlgr_fract(0.0f + 1.0f) * 6.0f - 3.0f),
            fabs(vlgr_fract(0.0f + 2.0f / 3.0f) * 6.0f - 3.0f), fabs(vlgr_fract(0.0f + 1.0f / 3.0f) * 6.0f - 3.0f));
        float3 k = clamp(hue_zero_p - make_float3(1.0f, 1.0f, 1.0f), 0.0f, 1.0f);
        Float3Lanes hue_zero = make_float3_lanes((1.0f + (k.x - 1.0f) * hsv.y) * hsv.z,
            (1.0f + (k.y - 1.0f) * hsv.y) * hsv.z, (1.0f + (k.z - 1.0f) * hsv.y) * hsv.z);
        float16 grey = lanes_dot(rgb, kIMP_Y_YCbCr_factor);
        Float3Lanes neutral = lanes_mix(hue_zero, make_float3_lanes(grey, grey, grey), lx);
        float16 impact =
            p * clamp(2.0f * ca_reduction * clamp(1.0f - hue * hue * hue * 0.7f, 0.0f, 1.0f), 0.0f, 1.0f);
        Float3Lanes c = lanes_mix(rgb, neutral, impact);
        float gain = ca_details * 8.0f;
        mask.r = vlgr_where_less(zero, p, ca_reduction_smoothstep(0.0f, 1.0f, (rgb.x - c.x) * gain), zero);
        mask.g = vlgr_where_less(zero, p, ca_reduction_smoothstep(0.0f, 1.0f, (rgb.y - c.y) * gain), zero);
        mask.b = vlgr_where_less(zero, p, ca_reduction_smoothstep(0.0f, 1.0f, (rgb.z - c.z) * gain), zero);
    }
    write_texel_lanes_unrolled(destination, run, mask);
}

/* The run's texels as sampled_color gives them. Where the texture has another size than the
   run's image, each texel mixes its four taps as tex2D_bilinear does (the same reads, clamped
   to the edge, and the same mixes), and a texel whose taps are those of the one before, or one
   texel further, reuses the reads it shares with it: a run on a reduced copy reads its two rows
   about once. */
VLGR_FUNC TexelLanes ca_reduction_sampled_lanes(__read_only image2d_t source, TexelRun run)
{
    int2 size = image_size(source);
    if (size.x == run.size.x && size.y == run.size.y) {
        return read_texel_lanes_unrolled(source, run);
    }
    float py = vlgr_edge_ratio(run.y, run.size.y) * (float)(size.y - 1) - 0.1f;
    float fj = floor(py);
    float fy = py - fj;
    int j = (int)fj;
    float r[VLGR_TEXEL_LANES];
    float g[VLGR_TEXEL_LANES];
    float b[VLGR_TEXEL_LANES];
    float a[VLGR_TEXEL_LANES];
    /* The taps i and i + 1 of the rows j (t0, t1) and j + 1 (b0, b1), first those of the first
       texel. */
    int i = (int)floor(vlgr_edge_ratio(run.x0, run.size.x) * (float)(size.x - 1) - 0.1f);
    float4 t0 = read_image(source, make_int2(i, j));
    float4 t1 = read_image(source, make_int2(i + 1, j));
    float4 b0 = read_image(source, make_int2(i, j + 1));
    float4 b1 = read_image(source, make_int2(i + 1, j + 1));
    for (int lane = 0; lane < VLGR_TEXEL_LANES; ++lane) {
        float px = vlgr_edge_ratio(run.x0 + min(lane, run.count - 1), run.size.x) * (float)(size.x - 1) - 0.1f;
        float fi = floor(px);
        float fx = px - fi;
        int tap = (int)fi;
        if (tap == i + 1) {
            t0 = t1;
            b0 = b1;
            t1 = read_image(source, make_int2(tap + 1, j));
            b1 = read_image(source, make_int2(tap + 1, j + 1));
        } else if (tap != i) {
            t0 = read_image(source, make_int2(tap, j));
            t1 = read_image(source, make_int2(tap + 1, j));
            b0 = read_image(source, make_int2(tap, j + 1));
            b1 = read_image(source, make_int2(tap + 1, j + 1));
        }
        i = tap;
        float4 c = mix(mix(t0, t1, fx), mix(b0, b1, fx), fy);
        r[lane] = c.x;
        g[lane] = c.y;
        b[lane] = c.z;
        a[lane] = c.w;
    }
    TexelLanes lanes;
    lanes.r = vlgr_load_float16(r);
    lanes.g = vlgr_load_float16(g);
    lanes.b = vlgr_load_float16(b);
    lanes.a = vlgr_load_float16(a);
    return lanes;
}

/* The frame's chroma moved toward the averaged chroma of the working copy by the dilated
   fringe mask; the lightness stays. A work item takes a run of texels (texel_lanes.h). */
__kernel void kernel_ca_reduction(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image2d_t ca_path, __read_only image2d_t average_text)
{
    TexelRun run = get_texel_run(destination);
    if (!texel_run_inside(run)) {
        return;
    }
    TexelLanes path = ca_reduction_sampled_lanes(ca_path, run);
    TexelLanes src = read_texel_lanes_unrolled(source, run);
    float16 m = ca_reduction_smoothstep(0.5f, 1.0f, path.r * 1.1f + path.g * 0.8f + path.b * 1.1f);
    /* Off the fringes (most of a frame) the mask is 0: the chroma stays and the Lab round trip
       leaves the colour clamped to [0, 1], so a run without fringe clamps and neither reads the
       average nor converts. */
    float weights[VLGR_TEXEL_LANES];
    vlgr_store_float16(m, weights);
    bool fringe = false;
    for (int i = 0; i < run.count; ++i) {
        fringe = fringe || weights[i] > 0.0f;
    }
    if (fringe) {
        Float3Lanes lab = IMPrgb2lab(make_float3_lanes(src.r, src.g, src.b));
        TexelLanes average = ca_reduction_sampled_lanes(average_text, run);
        Float3Lanes lab_avg = IMPrgb2lab(make_float3_lanes(average.r, average.g, average.b));
        lab.y = mix(lab.y, lab_avg.y, m);
        lab.z = mix(lab.z, lab_avg.z, m);
        Float3Lanes rgb = IMPlab2rgb(lab);
        src.r = rgb.x;
        src.g = rgb.y;
        src.b = rgb.z;
    } else {
        src.r = clamp(src.r, 0.0f, 1.0f);
        src.g = clamp(src.g, 0.0f, 1.0f);
        src.b = clamp(src.b, 0.0f, 1.0f);
    }
    write_texel_lanes_unrolled(destination, run, src);
}
