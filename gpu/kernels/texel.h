/* Addressing and reading of the texel a work item is responsible for, shared by every image
   kernel: one work item per destination texel, items outside the destination do nothing. */
#ifndef VLGR_TEXEL_H
#define VLGR_TEXEL_H

typedef struct {
    int2 gid;
    int2 size;
} Texel2d;

/* The work item's texel of a destination image. */
VLGR_FUNC Texel2d get_texel2d(__write_only image2d_t destination)
{
    Texel2d texel;
    texel.gid = global_id2();
    texel.size = image_size(destination);
    return texel;
}

/* False for work items of the rounded-up launch grid that lie outside the image. */
VLGR_FUNC bool get_texel_boundary(Texel2d texel)
{
    return texel.gid.x < texel.size.x && texel.gid.y < texel.size.y;
}

/* gid / (size - 1), so both edges map exactly onto 0 and 1. An axis one texel long has no
   span; its only texel sits at 0. */
VLGR_FUNC float vlgr_edge_ratio(int index, int size)
{
    return size > 1 ? (float)index / (float)(size - 1) : 0.0f;
}
VLGR_FUNC float2 get_texel_coords(Texel2d texel)
{
    return make_float2(vlgr_edge_ratio(texel.gid.x, texel.size.x),
        vlgr_edge_ratio(texel.gid.y, texel.size.y));
}

/* Bilinear sample at source texel position (x, y): the four texels around (x - 0.1, y - 0.1),
   read nearest and clamped, weighted by the fractional parts. */
VLGR_FUNC float4 tex2D_bilinear(__read_only image2d_t source, float x, float y)
{
    float px = x - 0.1f;
    float py = y - 0.1f;
    float fi = floor(px);
    float fj = floor(py);
    float fx = px - fi;
    float fy = py - fj;
    int i = (int)fi;
    int j = (int)fj;
    float4 top = mix(read_image(source, make_int2(i, j)), read_image(source, make_int2(i + 1, j)), fx);
    float4 bottom =
        mix(read_image(source, make_int2(i, j + 1)), read_image(source, make_int2(i + 1, j + 1)), fx);
    return mix(top, bottom, fy);
}

/* The source colour for texel gid of a destination of destination_size: the texel itself at
   equal sizes, else a bilinear sample with corners mapped onto corners. */
VLGR_FUNC float4 sampled_color(__read_only image2d_t source, int2 destination_size, int2 gid)
{
    int2 source_size = image_size(source);
    if (source_size.x == destination_size.x && source_size.y == destination_size.y) {
        return read_image(source, gid);
    }
    float x = vlgr_edge_ratio(gid.x, destination_size.x) * (float)(source_size.x - 1);
    float y = vlgr_edge_ratio(gid.y, destination_size.y) * (float)(source_size.y - 1);
    return tex2D_bilinear(source, x, y);
}

#endif
