/* Identity LUTs of every layout, and the conversions that turn an identity of the target layout,
   in place, into the lookup of a source LUT. */
#include "gpu/kernels/clut_lookup.h"
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/texel.h"

VLGR_FUNC float3 clut_compress(float3 v, float2 compression)
{
    return v * compression.x + compression.y;
}

/* A 1D launch may come as a 2D grid one block high: only its first row works, so no texel is
   converted twice in place. */
VLGR_FUNC bool clut_inside_1d(__write_only image1d_t output, int2 gid)
{
    return gid.y == 0 && gid.x < get_image_width(output);
}

__kernel void kernel_make1DLut(__write_only image1d_t lut, float2 compression)
{
    int2 gid = global_id2();
    if (!clut_inside_1d(lut, gid)) {
        return;
    }
    int x = gid.x;
    int points = get_image_width(lut);
    float v = vlgr_edge_ratio(x, points);
    write_image(lut, x, to_float4(clut_compress(make_float3(v, v, v), compression), 1.0f));
}

__kernel void kernel_make3DLut(__write_only image3d_t lut, float2 compression)
{
    int3 gid = global_id3();
    int3 size = image_size(lut);
    if (gid.x >= size.x || gid.y >= size.y || gid.z >= size.z) {
        return;
    }
    float3 v = make_float3(vlgr_edge_ratio(gid.x, size.x), vlgr_edge_ratio(gid.y, size.y),
        vlgr_edge_ratio(gid.z, size.z));
    write_image(lut, gid, to_float4(clut_compress(v, compression), 1.0f));
}

__kernel void kernel_make2DLut(__write_only image2d_t lut, float2 compression, uint level)
{
    Texel2d texel = get_texel2d(lut);
    if (!get_texel_boundary(texel)) {
        return;
    }
    int l = (int)level;
    int points = l * l;
    float3 v = make_float3(vlgr_edge_ratio(texel.gid.x % points, points),
        vlgr_edge_ratio(texel.gid.y % points, points),
        vlgr_edge_ratio(texel.gid.x / points + l * (texel.gid.y / points), points));
    write_image(lut, texel.gid, to_float4(clut_compress(v, compression), 1.0f));
}

/* Conversions: each texel of the identity holds the colour to look up; the output is the same
   image, and every work item reads only its own texel. */

VLGR_FUNC bool clut_inside_3d(__write_only image3d_t output, int3 gid)
{
    int3 size = image_size(output);
    return gid.x < size.x && gid.y < size.y && gid.z < size.z;
}

__kernel void kernel_resample1DLut_to_1DLut(__read_only image1d_t identity, __write_only image1d_t output,
    __read_only image1d_t source)
{
    int2 gid = global_id2();
    if (!clut_inside_1d(output, gid)) {
        return;
    }
    int x = gid.x;
    float3 c = to_float3(read_image(identity, x));
    write_image(output, x, to_float4(clut_read_1d(source, c), 1.0f));
}

__kernel void kernel_convert1DLut_to_2DLut(__read_only image2d_t identity, __write_only image2d_t output,
    __read_only image1d_t source)
{
    Texel2d texel = get_texel2d(output);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float3 c = to_float3(read_image(identity, texel.gid));
    write_image(output, texel.gid, to_float4(clut_read_1d(source, c), 1.0f));
}

__kernel void kernel_convert1DLut_to_3DLut(__read_only image3d_t identity, __write_only image3d_t output,
    __read_only image1d_t source)
{
    int3 gid = global_id3();
    if (!clut_inside_3d(output, gid)) {
        return;
    }
    float3 c = to_float3(read_image(identity, gid));
    write_image(output, gid, to_float4(clut_read_1d(source, c), 1.0f));
}

__kernel void kernel_convert2DLut_to_1DLut(__read_only image1d_t identity, __write_only image1d_t output,
    __read_only image2d_t source)
{
    int2 gid = global_id2();
    if (!clut_inside_1d(output, gid)) {
        return;
    }
    int x = gid.x;
    float3 c = to_float3(read_image(identity, x));
    write_image(output, x, to_float4(to_float3(clut_read_2d(source, c)), 1.0f));
}

__kernel void kernel_resample2DLut_to_2DLut(__read_only image2d_t identity, __write_only image2d_t output,
    __read_only image2d_t source)
{
    Texel2d texel = get_texel2d(output);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float3 c = to_float3(read_image(identity, texel.gid));
    write_image(output, texel.gid, to_float4(to_float3(clut_read_2d(source, c)), 1.0f));
}

__kernel void kernel_convert2DLut_to_3DLut(__read_only image3d_t identity, __write_only image3d_t output,
    __read_only image2d_t source)
{
    int3 gid = global_id3();
    if (!clut_inside_3d(output, gid)) {
        return;
    }
    float3 c = to_float3(read_image(identity, gid));
    write_image(output, gid, to_float4(to_float3(clut_read_2d(source, c)), 1.0f));
}

__kernel void kernel_convert3DLut_to_1DLut(__read_only image1d_t identity, __write_only image1d_t output,
    __read_only image3d_t source)
{
    int2 gid = global_id2();
    if (!clut_inside_1d(output, gid)) {
        return;
    }
    int x = gid.x;
    float3 c = to_float3(read_image(identity, x));
    write_image(output, x, to_float4(to_float3(clut_read_3d(source, c)), 1.0f));
}

__kernel void kernel_convert3DLut_to_2DLut(__read_only image2d_t identity, __write_only image2d_t output,
    __read_only image3d_t source)
{
    Texel2d texel = get_texel2d(output);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float3 c = to_float3(read_image(identity, texel.gid));
    write_image(output, texel.gid, to_float4(to_float3(clut_read_3d(source, c)), 1.0f));
}

__kernel void kernel_resample3DLut_to_3DLut(__read_only image3d_t identity, __write_only image3d_t output,
    __read_only image3d_t source)
{
    int3 gid = global_id3();
    if (!clut_inside_3d(output, gid)) {
        return;
    }
    float3 c = to_float3(read_image(identity, gid));
    write_image(output, gid, to_float4(to_float3(clut_read_3d(source, c)), 1.0f));
}
