/* Reading colour look-up tables. A LUT of N points per axis holds grid value i / (N - 1) at
   texel i, whose centre the sampler finds at normalised (i + 0.5) / N; every lookup maps the
   colour onto those centres, so an identity LUT returns every in-range colour unchanged. */
#ifndef VLGR_CLUT_LOOKUP_H
#define VLGR_CLUT_LOOKUP_H

VLGR_FUNC float clut_coordinate(float v, int points)
{
    return (v * (float)(points - 1) + 0.5f) / (float)points;
}

/* A cube read trilinearly at (r, g, b). */
VLGR_FUNC float4 clut_read_3d(__read_only image3d_t lut, float3 rgb)
{
    int3 size = image_size(lut);
    return read_image(lut, make_float3(clut_coordinate(rgb.x, size.x), clut_coordinate(rgb.y, size.y),
        clut_coordinate(rgb.z, size.z)));
}

/* v folded into [0, 1] the way mirrored-repeat addressing folds a coordinate (period 2: 1.2
   gives 0.8, -0.1 gives 0.1), so colours outside the cube read it as that addressing would. */
VLGR_FUNC float clut_mirror(float v)
{
    float m = v - 2.0f * floor(0.5f * v);
    return m > 1.0f ? 2.0f - m : m;
}

/* A cube read at (r, g, b) with each channel first folded back into [0, 1]. */
VLGR_FUNC float4 clut_read_3d_mirrored(__read_only image3d_t lut, float3 rgb)
{
    return clut_read_3d(lut, make_float3(clut_mirror(rgb.x), clut_mirror(rgb.y), clut_mirror(rgb.z)));
}

/* Each channel through its own curve. */
VLGR_FUNC float3 clut_read_1d(__read_only image1d_t lut, float3 rgb)
{
    int points = get_image_width(lut);
    return make_float3(read_image(lut, clut_coordinate(rgb.x, points)).x,
        read_image(lut, clut_coordinate(rgb.y, points)).y, read_image(lut, clut_coordinate(rgb.z, points)).z);
}

/* A square image of L x L tiles, each tile a red-green slice of the cube (L x L points per axis),
   blue counting tiles left to right, then top to bottom; the two nearest slices are mixed. */
VLGR_FUNC float4 clut_read_2d(__read_only image2d_t lut, float3 rgb)
{
    float side = (float)image_size(lut).x;
    float level = round(pow(side, 1.0f / 3.0f));
    float points = level * level;
    float blue = rgb.z * (points - 1.0f);
    float b0 = floor(blue);
    float b1 = ceil(blue);
    float y0 = floor(b0 / level);
    float x0 = b0 - y0 * level;
    float y1 = floor(b1 / level);
    float x1 = b1 - y1 * level;
    float span = 1.0f / level - 1.0f / side;
    float2 p0 = make_float2(x0 / level + 0.5f / side + span * rgb.x, y0 / level + 0.5f / side + span * rgb.y);
    float2 p1 = make_float2(x1 / level + 0.5f / side + span * rgb.x, y1 / level + 0.5f / side + span * rgb.y);
    return mix(read_image(lut, p0), read_image(lut, p1), blue - b0);
}

#endif
