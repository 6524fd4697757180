/* The edge map's derivative: luma differences across a 3 x 3 neighbourhood at a sampling
   distance, damped for bright pixels. */
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/texel.h"

VLGR_FUNC float edges_luma(__read_only image2d_t source, float u, float v)
{
    return lum(to_float3(read_image(source, make_float2(u, v))));
}

VLGR_FUNC float edges_level(float v) { return clamp(clamp(v, 0.0f, 1.0f) * 3.0f, 0.0f, 1.0f); }

__kernel void kernel_derivative_edges(__read_only image2d_t source, __write_only image2d_t destination,
    float radius, float edgeStrength)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    int2 source_size = image_size(source);
    float2 c = get_texel_coords(texel);
    float dx = radius / (float)source_size.x;
    float dy = radius / (float)source_size.y;
    float top = edges_luma(source, c.x - dx, c.y - dy) + edges_luma(source, c.x, c.y - dy)
        + edges_luma(source, c.x + dx, c.y - dy);
    float bottom = edges_luma(source, c.x - dx, c.y + dy) + edges_luma(source, c.x, c.y + dy)
        + edges_luma(source, c.x + dx, c.y + dy);
    float left = edges_luma(source, c.x - dx, c.y - dy) + edges_luma(source, c.x - dx, c.y)
        + edges_luma(source, c.x - dx, c.y + dy);
    float right = edges_luma(source, c.x + dx, c.y - dy) + edges_luma(source, c.x + dx, c.y)
        + edges_luma(source, c.x + dx, c.y + dy);
    float vd = bottom - top;
    float hd = right - left;

    float l = lum(to_float3(sampled_color(source, texel.size, texel.gid)));
    float m = clamp(exp(1.0f - l * l), 0.0f, 1.0f);
    float x = hd * hd * edgeStrength * m;
    float y = vd * vd * edgeStrength * m;
    float z = x * y;
    float o = z;
    if (z > 0.02f) {
        z = 1.0f;
    }
    write_image(destination, texel.gid, make_float4(edges_level(x), edges_level(y), edges_level(z), edges_level(o)));
}
