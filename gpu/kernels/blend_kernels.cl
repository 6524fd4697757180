/* Compositing whole images: an overlay onto a base through a blending mode, and a placed,
   optionally mirrored overlay picture. */
#include "gpu/kernels/blend.h"
#include "gpu/kernels/blend_layer.h"
#include "gpu/kernels/resample.h"
#include "gpu/kernels/texel.h"

/* The mode's combination is taken at full strength and mixed with the base once, by the mask
   times the opacity: an opaque overlay in the normal mode gives mix(base, overlay, opacity). */
__kernel void kernel_blend(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image2d_t overlay, uint has_mask, float opacity, int mode, int int_mode,
    __read_only image2d_t mask)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float4 base = blend_read(source, texel, int_mode);
    float4 layer = blend_read(overlay, texel, int_mode);
    float4 weight = make_float4(opacity, opacity, opacity, opacity);
    if (has_mask != 0u) {
        weight = blend_read(mask, texel, VLGR_Bicubic) * opacity;
    }
    write_image(destination, texel.gid, blend_laid_over(base, layer, mode, weight));
}

/* The overlay placed with its top-left corner at offset (whole texels), mirrored inside its own
   rectangle when flipped; outside it the frame shows through. */
__kernel void kernel_overlay_image(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image2d_t overlay, float opacity, uint is_h_flipped, uint is_v_flipped, float2 offset)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float4 base = sampled_color(source, texel.size, texel.gid);
    int2 size = image_size(overlay);
    int x = texel.gid.x - (int)trunc(offset.x);
    int y = texel.gid.y - (int)trunc(offset.y);
    float4 color = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    if (x >= 0 && y >= 0 && x < size.x && y < size.y) {
        if (is_h_flipped != 0u) {
            x = size.x - 1 - x;
        }
        if (is_v_flipped != 0u) {
            y = size.y - 1 - y;
        }
        color = read_image(overlay, make_int2(x, y));
    }
    float4 result = mix(base, color, color.w);
    write_image(destination, texel.gid, blend(base, result, VLGR_Normal, opacity));
}
