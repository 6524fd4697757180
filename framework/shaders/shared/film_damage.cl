/* Dust, hairs and scratches: up to six grey patches per launch laid over the frame, each placed,
   scaled, turned and warped by its record, added to the picture (or, for a negative patch,
   subtracted) in proportion to its own brightness. */
#include "framework/shaders/shared/film_damage_params.h"
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/texel.h"

/* A scale of zero would divide by zero; it shrinks the patch to nothing instead. */
VLGR_FUNC float patch_scale(float s) { return s > 0.0f ? s : 0.00001f; }

/* Whether the truncated position lies inside a patch axis of the given length: fractions
   between -1 and 0 truncate to the first texel. NaN and infinities fall outside. */
VLGR_FUNC bool patch_inside(float f, float length) { return f > -1.0f && f < length; }

/* The box a patch can reach: first and last column, first and last row. The same for every
   pixel, so one item of a block works it out for all of them. */
VLGR_FUNC void patch_box(__read_only image2d_t patch, __global const patch_params_t* p, int2 size,
    __local int* box)
{
    int2 psize = image_size(patch);
    float pw = (float)psize.x;
    float ph = (float)psize.y;
    float vs = p->viewport_scale;
    float fx = p->position.x * (float)size.x;
    float fy = p->position.y * (float)size.y;
    int ex = (int)ceil(pw * vs * 2.0f);
    int ey = (int)ceil(ph * vs * 2.0f);
    int cx = (int)(fx - ceil(pw * 0.5f * vs));
    int cy = (int)(fy - ceil(ph * 0.5f * vs));
    box[0] = cx - ex;
    box[1] = cx + ex;
    box[2] = cy - ey;
    box[3] = cy + ey;
}

VLGR_FUNC float4 patch_color_one(float4 c, __read_only image2d_t patch,
    __global const patch_params_t* p, __local const int* box, __read_only image2d_t mask, int2 gid,
    int2 size)
{
    /* Pixels outside the patch's box cost only this test. */
    if (gid.x < box[0] || gid.x > box[1] || gid.y < box[2] || gid.y > box[3]) {
        return c;
    }
    int2 psize = image_size(patch);
    float pw = (float)psize.x;
    float ph = (float)psize.y;
    float fx = p->position.x * (float)size.x;
    float fy = p->position.y * (float)size.y;

    int qx = gid.x - (int)(fx - (float)(psize.x / 2));
    int qy = gid.y - (int)(fy - (float)(psize.y / 2));
    if (p->flip_horizontal) {
        qx = psize.x - 1 - qx;
    }
    if (p->flip_vertical) {
        qy = psize.y - 1 - qy;
    }

    /* Scale and rotation about the patch centre, in units of the patch, with y measured in
       units of x so that the turn keeps the patch's shape. */
    float sx = patch_scale(p->scale.x);
    float sy = patch_scale(p->scale.y);
    float aspect = (pw * sx) / (ph * sy);
    float x = (float)qx / pw - 0.5f;
    float y = ((float)qy / ph - 0.5f) / aspect;
    float ca = cos(p->angle);
    float sa = sin(p->angle);
    float ux = (ca * x + sa * y) / sx + 0.5f;
    float uy = (-sa * x + ca * y) / sy * aspect + 0.5f;

    /* The perspective warp, with y pointing up. */
    float wx = ux;
    float wy = 1.0f - uy;
    float d = p->warp[2] * wx + p->warp[5] * wy + p->warp[8];
    ux = (p->warp[0] * wx + p->warp[3] * wy + p->warp[6]) / d;
    uy = 1.0f - (p->warp[1] * wx + p->warp[4] * wy + p->warp[7]) / d;

    float tx = ux * pw;
    float ty = uy * ph;
    float4 sample = make_float4(0.0f, 0.0f, 0.0f, 1.0f);
    if (patch_inside(tx, pw) && patch_inside(ty, ph)) {
        sample = read_image(patch, make_int2((int)tx, (int)ty));
    }

    int2 mask_size = image_size(mask);
    if (mask_size.x > 1 && mask_size.y > 1) {
        sample = sample * sampled_color(mask, size, gid);
    }

    /* Bright parts of a patch keep their colour, dim ones turn towards blue. */
    float3 s = to_float3(sample);
    float o = lum(s);
    float3 s0 = s;
    float op = p->opacity * (p->inverse ? 0.99f * o * o : 1.0f);
    s.y = s.y * sqrt(op * pow(o, 1.8f));
    s.x = s.x * sqrt(op * (o * o) * (o * o));
    s = mix(s0, s, p->chromaticity);

    float3 base = to_float3(c);
    if (p->overlay) {
        /* The patch's own alpha where it lies untransformed; past its edges the edge texel. */
        float a = read_image(patch, make_int2(qx, qy)).w;
        if (p->inverse) {
            s = make_float3(1.0f, 1.0f, 1.0f) - s;
        }
        base = mix(base, s, a * p->opacity);
    } else {
        s = p->inverse ? clamp(base - s, 0.0f, 1.0f) : clamp(base + s, 0.0f, 1.0f);
        base = mix(base, s, o * p->opacity);
    }
    return to_float4(base, c.w);
}

#define VLGR_PATCH(k) __read_only image2d_t patch##k, __global const patch_params_t *params##k
#define VLGR_PATCH_BOX(k) patch_box(patch##k, params##k, tex.size, boxes + 4 * ((k) - 1))
#define VLGR_APPLY_PATCH(k)                                                                        \
    c = patch_color_one(c, patch##k, params##k, boxes + 4 * ((k) - 1), damage_mask, tex.gid, tex.size)
/* Every item of the block reaches the barrier before those outside the image leave. */
#define VLGR_PATCH_BEGIN(n)                                                                        \
    Texel2d tex = get_texel2d(destination);                                                        \
    VLGR_SHARED int boxes[4 * (n)];                                                                \
    int2 item = local_id2();                                                                       \
    bool first_item = item.x == 0 && item.y == 0
#define VLGR_PATCH_PIXEL                                                                           \
    block_barrier();                                                                               \
    if (!get_texel_boundary(tex)) {                                                                \
        return;                                                                                    \
    }                                                                                              \
    float4 c = sampled_color(source, tex.size, tex.gid)
#define VLGR_PATCH_END write_image(destination, tex.gid, c)

__kernel void kernel_velgrane_patch01_overlay(__read_only image2d_t source,
    __write_only image2d_t destination, VLGR_PATCH(1), __read_only image2d_t damage_mask)
{
    VLGR_PATCH_BEGIN(1);
    if (first_item) {
        VLGR_PATCH_BOX(1);
    }
    VLGR_PATCH_PIXEL;
    VLGR_APPLY_PATCH(1);
    VLGR_PATCH_END;
}

__kernel void kernel_velgrane_patch02_overlay(__read_only image2d_t source,
    __write_only image2d_t destination, VLGR_PATCH(1), VLGR_PATCH(2),
    __read_only image2d_t damage_mask)
{
    VLGR_PATCH_BEGIN(2);
    if (first_item) {
        VLGR_PATCH_BOX(1);
        VLGR_PATCH_BOX(2);
    }
    VLGR_PATCH_PIXEL;
    VLGR_APPLY_PATCH(1);
    VLGR_APPLY_PATCH(2);
    VLGR_PATCH_END;
}

__kernel void kernel_velgrane_patch03_overlay(__read_only image2d_t source,
    __write_only image2d_t destination, VLGR_PATCH(1), VLGR_PATCH(2), VLGR_PATCH(3),
    __read_only image2d_t damage_mask)
{
    VLGR_PATCH_BEGIN(3);
    if (first_item) {
        VLGR_PATCH_BOX(1);
        VLGR_PATCH_BOX(2);
        VLGR_PATCH_BOX(3);
    }
    VLGR_PATCH_PIXEL;
    VLGR_APPLY_PATCH(1);
    VLGR_APPLY_PATCH(2);
    VLGR_APPLY_PATCH(3);
    VLGR_PATCH_END;
}

__kernel void kernel_velgrane_patch04_overlay(__read_only image2d_t source,
    __write_only image2d_t destination, VLGR_PATCH(1), VLGR_PATCH(2), VLGR_PATCH(3),
    VLGR_PATCH(4), __read_only image2d_t damage_mask)
{
    VLGR_PATCH_BEGIN(4);
    if (first_item) {
        VLGR_PATCH_BOX(1);
        VLGR_PATCH_BOX(2);
        VLGR_PATCH_BOX(3);
        VLGR_PATCH_BOX(4);
    }
    VLGR_PATCH_PIXEL;
    VLGR_APPLY_PATCH(1);
    VLGR_APPLY_PATCH(2);
    VLGR_APPLY_PATCH(3);
    VLGR_APPLY_PATCH(4);
    VLGR_PATCH_END;
}

__kernel void kernel_velgrane_patch05_overlay(__read_only image2d_t source,
    __write_only image2d_t destination, VLGR_PATCH(1), VLGR_PATCH(2), VLGR_PATCH(3),
    VLGR_PATCH(4), VLGR_PATCH(5), __read_only image2d_t damage_mask)
{
    VLGR_PATCH_BEGIN(5);
    if (first_item) {
        VLGR_PATCH_BOX(1);
        VLGR_PATCH_BOX(2);
        VLGR_PATCH_BOX(3);
        VLGR_PATCH_BOX(4);
        VLGR_PATCH_BOX(5);
    }
    VLGR_PATCH_PIXEL;
    VLGR_APPLY_PATCH(1);
    VLGR_APPLY_PATCH(2);
    VLGR_APPLY_PATCH(3);
    VLGR_APPLY_PATCH(4);
    VLGR_APPLY_PATCH(5);
    VLGR_PATCH_END;
}

__kernel void kernel_velgrane_patch06_overlay(__read_only image2d_t source,
    __write_only image2d_t destination, VLGR_PATCH(1), VLGR_PATCH(2), VLGR_PATCH(3),
    VLGR_PATCH(4), VLGR_PATCH(5), VLGR_PATCH(6), __read_only image2d_t damage_mask)
{
    VLGR_PATCH_BEGIN(6);
    if (first_item) {
        VLGR_PATCH_BOX(1);
        VLGR_PATCH_BOX(2);
        VLGR_PATCH_BOX(3);
        VLGR_PATCH_BOX(4);
        VLGR_PATCH_BOX(5);
        VLGR_PATCH_BOX(6);
    }
    VLGR_PATCH_PIXEL;
    VLGR_APPLY_PATCH(1);
    VLGR_APPLY_PATCH(2);
    VLGR_APPLY_PATCH(3);
    VLGR_APPLY_PATCH(4);
    VLGR_APPLY_PATCH(5);
    VLGR_APPLY_PATCH(6);
    VLGR_PATCH_END;
}
