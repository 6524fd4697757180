/* Redrawing an image scaled, offset and turned about its centre. */
#include "gpu/kernels/texel.h"

/* A scale of 0 or below stands for a very strong shrink rather than a division by zero. */
VLGR_FUNC float transformation_scale(float scale) { return scale > 0.0f ? scale : 0.00001f; }

__kernel void kernel_transformation(__read_only image2d_t source, __write_only image2d_t destination,
    float scale_x, float scale_y, float x, float y, float cos_angle, float sin_angle)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float kx = transformation_scale(scale_x);
    float ky = transformation_scale(scale_y);
    float sx = 1.0f / kx;
    float sy = 1.0f / ky;
    float aspect = ((float)texel.size.x * kx) / ((float)texel.size.y * ky);
    float2 uv = get_texel_coords(texel);
    float u = uv.x + x - 0.5f;
    float v = (uv.y + y - 0.5f) / aspect;
    float c = cos_angle;
    float s = sin_angle;
    float pu = sx * (c * u + s * v) + 0.5f;
    float pv = sy * (-s * u + c * v) * aspect + 0.5f;
    /* p runs corner to corner over the source: a pixel is inside when its position rounds to
       one of the source's texels. The read converts the corner position into the sampler's
       texel-centre coordinates. */
    int2 size = image_size(source);
    float tx = pu * (float)(size.x - 1);
    float ty = pv * (float)(size.y - 1);
    if (!(tx > -0.5f && tx < (float)size.x - 0.5f && ty > -0.5f && ty < (float)size.y - 0.5f)) {
        write_image(destination, texel.gid, make_float4(0.0f, 0.0f, 0.0f, 1.0f));
        return;
    }
    float2 p = make_float2((tx + 0.5f) / (float)size.x, (ty + 0.5f) / (float)size.y);
    write_image(destination, texel.gid, read_image(source, p));
}
