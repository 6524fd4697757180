/* The printer's colour head: yellow, magenta and cyan filtration with the input's lightness
   kept as asked, split toning of shadows, midtones and highlights through the white balance,
   limited to the gate by the overscan mask and blended over the input. A work item takes a
   run of texels (texel_lanes.h), one texel per lane. */
#include "framework/shaders/shared/color_library.h"
#include "framework/shaders/shared/white_balance.h"
#include "gpu/kernels/blend_lanes.h"
#include "framework/shaders/shared/texel_lanes.h"

/* The Gaussian weight exp(-d^2 / 2) of the luma's distance from a zone's centre in its widths. */
VLGR_FUNC float16 color_head_zone(float16 l, float centre, float width)
{
    float16 d = (l - centre) / width;
    return lanes_exp(-0.5f * d * d);
}

/* L*a*b* lab's lightness moved toward the reference lightness by preserve_exposure, back to
   RGB and mixed into c by compensation. */
VLGR_FUNC Float3Lanes color_head_keep_lightness(Float3Lanes c, Float3Lanes lab, float16 reference_l,
    float preserve_exposure, float compensation)
{
    lab.x = mix(lab.x, reference_l, vlgr_splat_float16(preserve_exposure));
    return lanes_mix(c, IMPlab2rgb(lab), vlgr_splat_float16(compensation));
}

/* Opaque colours blended by blend() of blend.h. */
VLGR_FUNC Float3Lanes color_head_blend(Float3Lanes base, Float3Lanes overlay, int blending, float opacity)
{
    return blend_normal_or_color(base, vlgr_splat_float16(1.0f), overlay, blending, opacity);
}

/* Filtration, lightness and split toning of the run's colours. */
VLGR_FUNC Float3Lanes color_head_toning(Float3Lanes rgb, float yellow, float magenta, float cyan,
    float compensation, float preserve_exposure, float shadows_tone, float midtones_tone,
    float highlights_tone, int blending)
{
    /* Each filter's density is the complement of its dye's colour. */
    float3 cyan_c = (make_float3(1.0f, 1.0f, 1.0f) - make_float3(29.0f, 203.0f, 234.0f) / 255.0f) * cyan;
    float3 magenta_c = (make_float3(1.0f, 1.0f, 1.0f) - make_float3(227.0f, 24.0f, 227.0f) / 255.0f) * magenta;
    float3 yellow_c = (make_float3(1.0f, 1.0f, 1.0f) - make_float3(249.0f, 227.0f, 28.0f) / 255.0f) * yellow;
    Float3Lanes result = lanes_add(rgb, splat_float3_lanes((cyan_c + magenta_c + yellow_c) / 3.0f));

    Float3Lanes input_lab = IMPrgb2lab(rgb);
    /* Without filtration the filtered colour is the input, whose L*a*b* is at hand. */
    Float3Lanes result_lab = input_lab;
    if (cyan != 0.0f || magenta != 0.0f || yellow != 0.0f) {
        result_lab = IMPrgb2lab(result);
    }
    result = color_head_keep_lightness(result, result_lab, input_lab.x, preserve_exposure, compensation);
    result = color_head_blend(rgb, result, blending, 1.0f);

    float16 luma = lanes_dot(result, kIMP_Y_YUV_factor);
    float16 shadows = color_head_zone(luma, -0.05f, 0.3f);
    float16 midtones = color_head_zone(luma, 0.5f, 0.2f);
    float16 highlights = color_head_zone(luma, 1.0f, 0.2f);

    /* Every zone's white balance starts from the filtered colour, not from the running mix. */
    Float3Lanes toning = lanes_clamp(
        lanes_mix(result, white_balance(result, white_balance_gains(midtones_tone, 0.0f)), midtones), 0.0f, 1.0f);
    toning = lanes_clamp(
        lanes_mix(toning, white_balance(result, white_balance_gains(shadows_tone, 0.0f)), shadows), 0.0f, 1.0f);
    toning = lanes_clamp(
        lanes_mix(toning, white_balance(result, white_balance_gains(highlights_tone, 0.0f)), highlights), 0.0f, 1.0f);
    return color_head_keep_lightness(toning, IMPrgb2lab(toning), input_lab.x, preserve_exposure, compensation);
}

__kernel void kernel_color_head(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image2d_t overscan_mask, float yellow, float magenta, float cyan,
    float compensation, float preserve_exposure, float shadows_tone, float midtones_tone,
    float highlights_tone, float opacity, int blending)
{
    TexelRun run = get_texel_run(destination);
    if (!texel_run_inside(run)) {
        return;
    }
    TexelLanes color = read_texel_lanes(source, run);
    Float3Lanes rgb = make_float3_lanes(color.r, color.g, color.b);

    /* A 1 x 1 mask stands for none. Where a real mask is black the input stays, so a run that
       is black throughout is not processed at all. */
    int2 mask_size = image_size(overscan_mask);
    bool masked = mask_size.x > 1 && mask_size.y > 1;
    Float3Lanes m = splat_float3_lanes(make_float3(1.0f, 1.0f, 1.0f));
    bool lit = !masked;
    if (masked) {
        TexelLanes mask = read_texel_lanes(overscan_mask, run);
        m = make_float3_lanes(mask.r, mask.g, mask.b);
        float r[VLGR_TEXEL_LANES];
        float g[VLGR_TEXEL_LANES];
        float b[VLGR_TEXEL_LANES];
        vlgr_store_float16(m.x, r);
        vlgr_store_float16(m.y, g);
        vlgr_store_float16(m.z, b);
        for (int i = 0; i < run.count; ++i) {
            lit = lit || r[i] != 0.0f || g[i] != 0.0f || b[i] != 0.0f;
        }
    }
    Float3Lanes toning = rgb;
    if (lit) {
        toning = color_head_toning(rgb, yellow, magenta, cyan, compensation, preserve_exposure,
            shadows_tone, midtones_tone, highlights_tone, blending);
        if (masked) {
            toning = lanes_mix(rgb, toning, m);
        }
    }
    Float3Lanes out = color_head_blend(rgb, toning, blending, opacity);
    color.r = out.x;
    color.g = out.y;
    color.b = out.z;
    write_texel_lanes(destination, run, color);
}
