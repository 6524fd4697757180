/* Test access to the device colour library: one library function, chosen by number, applied to
   every texel. Only the library's own tests launch it. */
#include "framework/shaders/shared/color_library.h"
#include "framework/shaders/shared/kernel_utils.h"
#include "framework/shaders/shared/texel_lanes.h"
#include "gpu/kernels/texel.h"

VLGR_FUNC float4 color_library_probe(float4 c, int function)
{
    float3 rgb = to_float3(c);
    VLGR_Matrix3x3 m = make_matrix3x3(
        make_float3(1.0f, 2.0f, 3.0f), make_float3(-4.0f, 5.0f, 6.0f), make_float3(7.0f, -8.0f, 10.0f));
    switch (function) {
    case 0: return to_float4(IMPlab2rgb(IMPrgb2lab(rgb)), c.w);
    case 1: return to_float4(IMPrgb2lab(rgb), c.w);
    case 2: return to_float4(IMPlab2rgb(rgb), c.w);
    case 3: return to_float4(IMPrgb2hsv(rgb), c.w);
    case 4: return to_float4(IMPhsv2rgb(rgb), c.w);
    case 5: return to_float4(IMPrgb2lch(rgb), c.w);
    case 6: return to_float4(IMPlch2rgb(rgb), c.w);
    case 7: return to_float4(rec709_gamma22_to_rec709_linear(rgb), c.w);
    case 8: return to_float4(rec709_linear_to_rec709_gamma22(rgb), c.w);
    case 9: return to_float4(rec2020_gamma22_to_rec2020_linear(rgb), c.w);
    case 10: return to_float4(rec2020_linear_to_rec2020_gamma22(rgb), c.w);
    case 11: return to_float4(IMPsrgb2rgb(rgb), c.w);
    case 12: return to_float4(IMPrgb2srgb(rgb), c.w);
    case 13: return to_float4(IMPrgb2yuv_n(rgb), c.w);
    case 14: return to_float4(IMPyuv_n2rgb(rgb), c.w);
    case 15: return to_float4(IMPrgb2yuv(rgb), c.w);
    case 16: return to_float4(IMPyuv2rgb(rgb), c.w);
    case 17: return make_float4(vlgr_smoothstep(c.x, c.y, c.z), 0.0f, 0.0f, c.w);
    case 18: return to_float4(mat3x3_mul_vec3(m, rgb), c.w);
    case 19: return to_float4(mat3x3_mul_vec3(rgb, m), c.w);
    case 20: {
        float2 v = mat2x2_mul_vec2(c, make_float2(2.0f, -3.0f));
        return make_float4(v.x, v.y, 0.0f, 0.0f);
    }
    default: return c;
    }
}

__kernel void kernel_color_library_probe(
    __read_only image2d_t source, __write_only image2d_t destination, int function)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    write_image(destination, texel.gid, color_library_probe(sampled_color(source, texel.size, texel.gid), function));
}

/* The same for the library's forms on runs of texels (texel_lanes.h): 0 the L*a*b*
   round trip, 1 RGB to L*a*b*, 2 back, 3 e^x of each channel. */
__kernel void kernel_color_lanes_probe(
    __read_only image2d_t source, __write_only image2d_t destination, int function)
{
    TexelRun run = get_texel_run(destination);
    if (!texel_run_inside(run)) {
        return;
    }
    TexelLanes c = read_texel_lanes(source, run);
    Float3Lanes rgb = make_float3_lanes(c.r, c.g, c.b);
    Float3Lanes out = rgb;
    if (function == 0) {
        out = IMPlab2rgb(IMPrgb2lab(rgb));
    } else if (function == 1) {
        out = IMPrgb2lab(rgb);
    } else if (function == 2) {
        out = IMPlab2rgb(rgb);
    } else if (function == 3) {
        out = make_float3_lanes(lanes_exp(rgb.x), lanes_exp(rgb.y), lanes_exp(rgb.z));
    }
    c.r = out.x;
    c.g = out.y;
    c.b = out.z;
    write_texel_lanes(destination, run, c);
}
