/* Line operators along one axis (step (1, 0) or (0, 1)) over 2 size + 1 taps; the morphology
   kernels run them horizontally, then vertically. */
#include "gpu/kernels/lab_color.h"
#include "gpu/kernels/texel.h"

/* The source texel under a destination texel: corners onto corners, the far edge clamped. */
VLGR_FUNC int2 morph_centre(Texel2d texel, int2 source_size)
{
    float2 uv = get_texel_coords(texel);
    return make_int2((int)floor(uv.x * (float)source_size.x), (int)floor(uv.y * (float)source_size.y));
}

__kernel void kernel_dilate(__read_only image2d_t source, __write_only image2d_t destination, int size,
    int2 step)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    int2 centre = morph_centre(texel, image_size(source));
    float4 result = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    for (int j = -size; j <= size; ++j) {
        result = max(result, read_image(source, make_int2(centre.x + j * step.x, centre.y + j * step.y)));
    }
    write_image(destination, texel.gid, result);
}

__kernel void kernel_erode(__read_only image2d_t source, __write_only image2d_t destination, int size,
    int2 step)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    int2 centre = morph_centre(texel, image_size(source));
    float4 result = make_float4(1.0f, 1.0f, 1.0f, 1.0f);
    for (int j = -size; j <= size; ++j) {
        result = min(result, read_image(source, make_int2(centre.x + j * step.x, centre.y + j * step.y)));
    }
    write_image(destination, texel.gid, result);
}

/* Each texel's CIE L*a*b* with its alpha, so the chroma average converts every texel once
   instead of once for each line it lies on. */
__kernel void kernel_rgb_to_lab(__read_only image2d_t source, __write_only image2d_t destination)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float4 color = read_image(source, texel.gid);
    write_image(destination, texel.gid, to_float4(IMPrgb2lab(to_float3(color)), color.w));
}

/* The centre's lightness with the mean chroma of the line, read from the L*a*b* image of the
   source (kernel_rgb_to_lab). */
__kernel void kernel_saturation_average(__read_only image2d_t source, __write_only image2d_t destination,
    int size, int2 step)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    int2 centre = morph_centre(texel, image_size(source));
    float sum_a = 0.0f;
    float sum_b = 0.0f;
    for (int j = -size; j <= size; ++j) {
        float4 lab = read_image(source, make_int2(centre.x + j * step.x, centre.y + j * step.y));
        sum_a += lab.y;
        sum_b += lab.z;
    }
    float taps = (float)(2 * size + 1);
    float4 lab = read_image(source, centre);
    write_image(destination, texel.gid,
        to_float4(IMPlab2rgb(make_float3(lab.x, sum_a / taps, sum_b / taps)), lab.w));
}
