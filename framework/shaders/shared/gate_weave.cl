/* The gate weave: the picture scaled, rotated about the frame centre (aspect-correct) and
   shifted by fractions of the frame. Positions are taken at texel centres, so the default
   weave gives every texel back exactly; a position that falls outside the input is cleared to
   transparent black rather than keeping what the destination held. */
#include "framework/shaders/shared/kernel_utils.h"
#include "gpu/kernels/texel.h"

__kernel void kernel_gate_weave(__read_only image2d_t source, __write_only image2d_t destination,
    float scale, float x, float y, float angle)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float w = (float)tex.size.x;
    float h = (float)tex.size.y;
    float aspect = w / h;
    float u = ((float)tex.gid.x + 0.5f) / w - 0.5f;
    float v = ((float)tex.gid.y + 0.5f) / h - 0.5f;
    v = v / aspect;
    u = u * scale;
    v = v * scale;
    float c = cos(angle);
    float s = sin(angle);
    float2 r = mat2x2_mul_vec2(make_float4(c, s, -s, c), make_float2(u, v));
    float2 p = make_float2(r.x + x + 0.5f, r.y * aspect + y + 0.5f);
    if (p.x < 0.0f || p.x > 1.0f || p.y < 0.0f || p.y > 1.0f) {
        write_image(destination, tex.gid, make_float4(0.0f, 0.0f, 0.0f, 0.0f));
        return;
    }
    /* A position on a texel centre (to a thousandth of a texel) reads that texel itself: the
       filtered read would mix in its neighbours by the rounding of the coordinates. */
    float tx = p.x * w - 0.5f;
    float ty = p.y * h - 0.5f;
    float rx = rint(tx);
    float ry = rint(ty);
    if (fabs(tx - rx) < 1e-3f && fabs(ty - ry) < 1e-3f) {
        int2 at = make_int2(clamp((int)rx, 0, tex.size.x - 1), clamp((int)ry, 0, tex.size.y - 1));
        write_image(destination, tex.gid, read_image(source, at));
        return;
    }
    write_image(destination, tex.gid, read_image(source, p));
}
