/* Chromatic-aberration reduction: a fringe mask found along bright edges of a reduced copy, and
   the full-resolution frame taking the copy's averaged chroma where the mask is strong. */
#include "framework/shaders/shared/color_library.h"
#include "framework/shaders/shared/kernel_utils.h"
#include "framework/shaders/shared/texel_lanes.h"
#include "gpu/kernels/texel.h"

/* vlgr_smoothstep of each lane, for distinct edges. */
VLGR_FUNC float16 ca_reduction_smoothstep(float e0, float e1, float16 x)
{
    float16 t = clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

/* The fringe mask from the edge map (read from the texture being written: each work item reads
   only its own texel there), weighted by how bright the highlights are and by how far the
   colour is from neutral. */
__kernel void kernel_ca_reduction_overlay(__read_only image2d_t source,
    __write_only image2d_t destination, __read_only image2d_t ca_path,
    __read_only image2d_t ca_highlights, float ca_reduction, float ca_details)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float4 src = sampled_color(source, tex.size, tex.gid);
    float4 path = sampled_color(ca_path, tex.size, tex.gid);
    float4 hi = sampled_color(ca_highlights, tex.size, tex.gid);

    float luminance = lum(to_float3(hi));
    float luminance_path = path.x + path.y + path.z;
    float threshold = vlgr_smoothstep(0.5f, 1.0f, luminance);
    float threshold_invert =
        mix(0.0f, 1.0f - (threshold - vlgr_smoothstep(0.0f, 0.2f, 1.0f - luminance)), threshold);
    float p = mix(0.0f, vlgr_smoothstep(0.2f, 1.0f, luminance_path), threshold_invert);

    /* Away from bright edges p is 0: the colour stays where it is and the mask is 0, so the
       hue-neutral colour is not worked out there. */
    float3 mask = make_float3(0.0f, 0.0f, 0.0f);
    if (p > 0.0f) {
        float3 rgb = to_float3(src);
        float3 hsv = IMPrgb2hsv(rgb);
        float hue = hsv.x;
        float lx = clamp(hue * 4.0f, 0.0f, 1.0f);
        float3 hue_zero = IMPhsv2rgb(make_float3(0.0f, hsv.y, hsv.z));
        float grey = dot(rgb, kIMP_Y_YCbCr_factor);
        float3 neutral = mix(hue_zero, make_float3(grey, grey, grey), lx);
        float impact = p * clamp(2.0f * ca_reduction * clamp(1.0f - hue * hue * hue * 0.7f, 0.0f, 1.0f), 0.0f, 1.0f);
        float3 c = mix(rgb, neutral, impact);
        float3 d = (rgb - c) * (ca_details * 8.0f);
        mask = make_float3(vlgr_smoothstep(0.0f, 1.0f, d.x), vlgr_smoothstep(0.0f, 1.0f, d.y),
            vlgr_smoothstep(0.0f, 1.0f, d.z));
    }
    write_image(destination, tex.gid, to_float4(mask, src.w));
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
    TexelLanes path = read_texel_lanes(ca_path, run);
    TexelLanes src = read_texel_lanes(source, run);
    float16 m = ca_reduction_smoothstep(0.5f, 1.0f, path.r * 1.1f + path.g * 0.8f + path.b * 1.1f);
    Float3Lanes lab = IMPrgb2lab(make_float3_lanes(src.r, src.g, src.b));
    /* Off the fringes (most of a frame) the mask is 0 and the average cannot move the chroma:
       a run without fringe neither reads nor converts it. */
    float weights[VLGR_TEXEL_LANES];
    vlgr_store_float16(m, weights);
    bool fringe = false;
    for (int i = 0; i < run.count; ++i) {
        fringe = fringe || weights[i] > 0.0f;
    }
    if (fringe) {
        TexelLanes average = read_texel_lanes(average_text, run);
        Float3Lanes lab_avg = IMPrgb2lab(make_float3_lanes(average.r, average.g, average.b));
        lab.y = mix(lab.y, lab_avg.y, m);
        lab.z = mix(lab.z, lab_avg.z, m);
    }
    Float3Lanes rgb = IMPlab2rgb(lab);
    src.r = rgb.x;
    src.g = rgb.y;
    src.b = rgb.z;
    write_texel_lanes(destination, run, src);
}
