/* The printer's colour head: yellow, magenta and cyan filtration with the input's lightness
   kept as asked, split toning of shadows, midtones and highlights through the white balance,
   limited to the gate by the overscan mask and blended over the input. */
#include "framework/shaders/shared/color_library.h"
#include "framework/shaders/shared/white_balance.h"
#include "gpu/kernels/blend.h"
#include "gpu/kernels/texel.h"

/* The shadows, midtones and highlights weights of a luma, as lanes x, y and z. */
VLGR_FUNC float4 color_head_split(float l)
{
    float4 d = (make_float4(l, l, l, l) - make_float4(-0.05f, 0.5f, 1.0f, 0.0f)) / make_float4(0.3f, 0.2f, 0.2f, 1.0f);
    return exp(-0.5f * d * d);
}

/* L* of c's L*a*b* (lab) moved toward the reference lightness by preserve_exposure, mixed in
   by compensation. */
VLGR_FUNC float3 color_head_keep_lightness(float3 c, float3 lab, float reference_l,
    float preserve_exposure, float compensation)
{
    lab.x = mix(lab.x, reference_l, preserve_exposure);
    return mix(c, IMPlab2rgb(lab), compensation);
}

/* Filtration, lightness and split toning of one colour. */
VLGR_FUNC float3 color_head_toning(float3 rgb, float yellow, float magenta, float cyan, float compensation,
    float preserve_exposure, float shadows_tone, float midtones_tone, float highlights_tone, int blending)
{
    /* Each filter's density is the complement of its dye's colour. */
    float3 cyan_c = (make_float3(1.0f, 1.0f, 1.0f) - make_float3(29.0f, 203.0f, 234.0f) / 255.0f) * cyan;
    float3 magenta_c = (make_float3(1.0f, 1.0f, 1.0f) - make_float3(227.0f, 24.0f, 227.0f) / 255.0f) * magenta;
    float3 yellow_c = (make_float3(1.0f, 1.0f, 1.0f) - make_float3(249.0f, 227.0f, 28.0f) / 255.0f) * yellow;
    float3 result = rgb + (cyan_c + magenta_c + yellow_c) / 3.0f;

    float3 input_lab = IMPrgb2lab(rgb);
    float input_l = input_lab.x;
    /* Without filtration the filtered colour is the input, whose L*a*b* is at hand. */
    float3 result_lab = input_lab;
    if (cyan != 0.0f || magenta != 0.0f || yellow != 0.0f) {
        result_lab = IMPrgb2lab(result);
    }
    result = color_head_keep_lightness(result, result_lab, input_l, preserve_exposure, compensation);
    result = blend(rgb, result, blending, 1.0f);

    float4 zones = color_head_split(dot(result, kIMP_Y_YUV_factor));
    float shadows = zones.x;
    float midtones = zones.y;
    float highlights = zones.z;

    /* Every zone's white balance starts from the filtered colour, not from the running mix. */
    float3 toning = clamp(mix(result, white_balance(result, midtones_tone, 0.0f), midtones), 0.0f, 1.0f);
    toning = clamp(mix(toning, white_balance(result, shadows_tone, 0.0f), shadows), 0.0f, 1.0f);
    toning = clamp(mix(toning, white_balance(result, highlights_tone, 0.0f), highlights), 0.0f, 1.0f);
    return color_head_keep_lightness(toning, IMPrgb2lab(toning), input_l, preserve_exposure, compensation);
}

__kernel void kernel_color_head(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image2d_t overscan_mask, float yellow, float magenta, float cyan,
    float compensation, float preserve_exposure, float shadows_tone, float midtones_tone,
    float highlights_tone, float opacity, int blending)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float4 color = sampled_color(source, tex.size, tex.gid);
    float3 rgb = to_float3(color);

    /* A 1 x 1 mask stands for none. Where a real mask is black the input stays, so the colour
       is not processed there at all. */
    int2 mask_size = image_size(overscan_mask);
    bool masked = mask_size.x > 1 && mask_size.y > 1;
    float3 m = make_float3(1.0f, 1.0f, 1.0f);
    if (masked) {
        m = to_float3(sampled_color(overscan_mask, tex.size, tex.gid));
    }
    float3 toning = rgb;
    if (m.x != 0.0f || m.y != 0.0f || m.z != 0.0f) {
        toning = color_head_toning(rgb, yellow, magenta, cyan, compensation, preserve_exposure, shadows_tone,
            midtones_tone, highlights_tone, blending);
        if (masked) {
            toning = mix(rgb, toning, m);
        }
    }
    float3 out = blend(rgb, toning, blending, opacity);
    write_image(destination, tex.gid, to_float4(out, color.w));
}
