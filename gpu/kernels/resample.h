/* The filters of the resampling kernels as functions of a source position in texels, so that
   other kernels can read an image the way the resizer does. Every filter shifts the position by
   -0.1 texel first; integer taps are nearest reads clamped to the edge. */
#ifndef VLGR_RESAMPLE_H
#define VLGR_RESAMPLE_H

#include "gpu/kernels/shared_enums.h"
#include "gpu/kernels/texel.h"

/* Where destination texel gid falls in a source of source_size: corners onto corners. */
VLGR_FUNC float2 resample_position(int2 source_size, Texel2d texel)
{
    float2 uv = get_texel_coords(texel);
    return make_float2(uv.x * (float)(source_size.x - 1), uv.y * (float)(source_size.y - 1));
}

/* Uniform cubic B-spline weights of the taps at -1, 0, +1, +2 for the fraction a. */
VLGR_FUNC float4 bspline_cubic_weights(float a)
{
    return make_float4((1.0f / 6.0f) * (a * (a * (-a + 3.0f) - 3.0f) + 1.0f),
        (1.0f / 6.0f) * (a * a * (3.0f * a - 6.0f) + 4.0f),
        (1.0f / 6.0f) * (a * (a * (-3.0f * a + 3.0f) + 3.0f) + 1.0f),
        (1.0f / 6.0f) * (a * a * a));
}

/* The B-spline bicubic cell of a source position: the tap at 0 in each direction and the
   weights of the taps at -1, 0, +1, +2. */
typedef struct {
    int i;
    int j;
    float4 wx;
    float4 wy;
} BicubicCell;

VLGR_FUNC BicubicCell bicubic_cell(float x, float y)
{
    float px = x - 0.1f;
    float py = y - 0.1f;
    float fi = floor(px);
    float fj = floor(py);
    BicubicCell cell;
    cell.i = (int)fi;
    cell.j = (int)fj;
    cell.wx = bspline_cubic_weights(px - fi);
    cell.wy = bspline_cubic_weights(py - fj);
    return cell;
}

VLGR_FUNC float4 bspline_cubic_row(__read_only image2d_t source, int i, int j, float4 w)
{
    return read_image(source, make_int2(i - 1, j)) * w.x + read_image(source, make_int2(i, j)) * w.y
        + read_image(source, make_int2(i + 1, j)) * w.z + read_image(source, make_int2(i + 2, j)) * w.w;
}

VLGR_FUNC float4 tex2D_bicubic(__read_only image2d_t source, float x, float y)
{
    BicubicCell c = bicubic_cell(x, y);
    return bspline_cubic_row(source, c.i, c.j - 1, c.wx) * c.wy.x
        + bspline_cubic_row(source, c.i, c.j, c.wx) * c.wy.y
        + bspline_cubic_row(source, c.i, c.j + 1, c.wx) * c.wy.z
        + bspline_cubic_row(source, c.i, c.j + 2, c.wx) * c.wy.w;
}

/* Tap of the smooth bicubic filter: the sampler's bilinear read at texel position (tx, ty),
   expressed as index / (size - 1). A source one texel long has a single position, 0. */
VLGR_FUNC float4 smooth_bicubic_tap(__read_only image2d_t source, int2 source_size, int tx, int ty)
{
    return read_image(source,
        make_float2(vlgr_edge_ratio(tx, source_size.x), vlgr_edge_ratio(ty, source_size.y)));
}

VLGR_FUNC float4 smooth_bicubic_row(
    __read_only image2d_t source, int2 source_size, int i, int j, float4 w)
{
    return smooth_bicubic_tap(source, source_size, i - 1, j) * w.x
        + smooth_bicubic_tap(source, source_size, i, j) * w.y
        + smooth_bicubic_tap(source, source_size, i + 1, j) * w.z
        + smooth_bicubic_tap(source, source_size, i + 2, j) * w.w;
}

VLGR_FUNC float4 tex2D_smooth_bicubic(__read_only image2d_t source, float x, float y)
{
    int2 size = image_size(source);
    BicubicCell c = bicubic_cell(x, y);
    return smooth_bicubic_row(source, size, c.i, c.j - 1, c.wx) * c.wy.x
        + smooth_bicubic_row(source, size, c.i, c.j, c.wx) * c.wy.y
        + smooth_bicubic_row(source, size, c.i, c.j + 1, c.wx) * c.wy.z
        + smooth_bicubic_row(source, size, c.i, c.j + 2, c.wx) * c.wy.w;
}

/* Mean colour of the 3 x 3 texels around the base texel; always opaque. */
VLGR_FUNC float4 tex2D_box_average(__read_only image2d_t source, float x, float y)
{
    int i = (int)floor(x - 0.1f);
    int j = (int)floor(y - 0.1f);
    float4 sum = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            sum += read_image(source, make_int2(i + dx, j + dy));
        }
    }
    return make_float4(sum.x / 9.0f, sum.y / 9.0f, sum.z / 9.0f, 1.0f);
}

/* The source read at (x, y) texels with the filter of an interpolation mode; modes outside
   the enumeration read bilinearly. */
VLGR_FUNC float4 tex2D_interpolated(__read_only image2d_t source, float x, float y, int mode)
{
    if (mode == VLGR_Bicubic) {
        return tex2D_bicubic(source, x, y);
    }
    if (mode == VLGR_Smooth_Bicubic) {
        return tex2D_smooth_bicubic(source, x, y);
    }
    if (mode == VLGR_BoxAverage) {
        return tex2D_box_average(source, x, y);
    }
    return tex2D_bilinear(source, x, y);
}

#endif
