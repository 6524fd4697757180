/* An overlay image laid over a base the way kernel_blend lays it, for kernels that compute the
   overlay themselves. */
#ifndef VLGR_BLEND_LAYER_H
#define VLGR_BLEND_LAYER_H

#include "gpu/kernels/blend.h"
#include "gpu/kernels/resample.h"
#include "gpu/kernels/texel.h"

/* An image of the destination's size is read texel for texel, any other through the filter. */
VLGR_FUNC float4 blend_read(__read_only image2d_t image, Texel2d texel, int mode)
{
    int2 size = image_size(image);
    if (size.x == texel.size.x && size.y == texel.size.y) {
        return read_image(image, texel.gid);
    }
    float2 p = resample_position(size, texel);
    return tex2D_interpolated(image, p.x, p.y, mode);
}

/* The mode's combination is taken at full strength and mixed with the base once, by the weight
   (the mask times the opacity): an opaque overlay in the normal mode gives mix(base, layer,
   opacity). */
VLGR_FUNC float4 blend_laid_over(float4 base, float4 layer, int mode, float4 weight)
{
    float4 laid = base + (layer - base) * layer.w;
    return blend(base, laid, mode, make_float4(weight.x, weight.y, weight.z, 1.0f));
}

#endif
