/* The film gate: its four edge pieces and two perforation strips composed into one layer with
   the mask of the perforation holes, and that layer laid over the picture, which repeats above
   and below the gate as the neighbouring frames of a strip of film. */
#include "framework/shaders/shared/overscan_params.h"
#include "gpu/kernels/blend.h"
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/texel.h"

VLGR_FUNC bool overscan_inside(int2 q, int width, int height)
{
    return q.x >= 0 && q.y >= 0 && q.x < width && q.y < height;
}

/* A piece is read at integer coordinates: past its own size its edge texels repeat, so every
   piece ends in transparent texels on the sides that face the picture. */
VLGR_FUNC float4 overscan_piece(__read_only image2d_t piece, int2 q, float opacity)
{
    float4 p = read_image(piece, q);
    p.w = p.w * opacity;
    return p;
}

__kernel void kernel_velgrane_overscan(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image2d_t gate_left, __read_only image2d_t gate_right, __read_only image2d_t gate_top,
    __read_only image2d_t gate_bottom, __read_only image2d_t perforation_left,
    __read_only image2d_t perforation_right, __write_only image2d_t damage_mask,
    __global const overscan_params_t* params)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    (void)source;
    int2 gid = tex.gid;
    int w = tex.size.x;
    int h = tex.size.y;
    float opacity = params->opacity;
    int2 left_size = image_size(gate_left);
    int2 right_size = image_size(gate_right);
    int2 bottom_size = image_size(gate_bottom);
    int middle = w - right_size.x - left_size.x;

    float4 c = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    if (gid.x < left_size.x) {
        c = blend_normal(c, overscan_piece(gate_left, gid, opacity));
    }
    int2 q = make_int2(gid.x - w + right_size.x, gid.y - h + right_size.y);
    if (overscan_inside(q, w, h)) {
        c = blend_normal(c, overscan_piece(gate_right, q, opacity));
    }
    q = make_int2(gid.x - left_size.x, gid.y);
    if (overscan_inside(q, middle, h)) {
        c = blend_normal(c, overscan_piece(gate_top, q, opacity));
    }
    q = make_int2(gid.x - left_size.x, gid.y - h + bottom_size.y);
    if (overscan_inside(q, middle, h)) {
        c = blend_normal(c, overscan_piece(gate_bottom, q, opacity));
    }

    float lm = 0.0f;
    q = make_int2(gid.x, gid.y - (int)floor(params->perforation.l_offset.y * (float)h));
    if (overscan_inside(q, w, h) && params->perforation.left_opacity > 0.0f) {
        float4 p = read_image(perforation_left, q);
        lm = p.w;
        p.w = p.w * opacity * params->perforation.left_opacity;
        c = blend_normal(c, p);
    }
    /* The right strip is read from its right edge leftwards: the left one mirrored. */
    float rm = 0.0f;
    int strip_width = image_size(perforation_right).x;
    q = make_int2(strip_width - (gid.x - (int)(params->perforation.r_offset.x * (float)w)),
        gid.y - (int)(params->perforation.r_offset.y * (float)h));
    if (overscan_inside(q, w, h) && params->perforation.right_opacity > 0.0f) {
        float4 p = read_image(perforation_right, q);
        rm = p.w;
        p.w = p.w * opacity * params->perforation.right_opacity;
        c = blend_normal(c, p);
    }

    /* A negative exposure darkens only the dark parts of the gate, a positive one all of it. */
    float exposure = params->perforation.exposure;
    float3 rgb = to_float3(c);
    if (lum(rgb) < 0.5f || exposure >= 0.0f) {
        c = clamp(to_float4(clamp(rgb * exp2(exposure), 0.0f, 1.0f), c.w), 0.0f, 1.0f);
    }

    float m = clamp(1.0f - (lm + rm), 0.0f, 1.0f);
    write_image(damage_mask, gid, make_float4(m, m, m, 1.0f));
    write_image(destination, gid, c);
}

/* Reads are taken at texel centres, so where source and destination have one size the
   picture is copied texel for texel rather than averaged with its neighbours. At a centre the
   linear, mirrored-repeat sampler returns that texel of the mirrored image exactly, so such
   reads fetch the texel itself. */
VLGR_FUNC int overscan_mirror(int i, int size)
{
    /* Most reads fall inside, where the division below is the dearest part of the read. */
    if (i >= 0 && i < size) {
        return i;
    }
    int period = 2 * size;
    int m = i % period;
    if (m < 0) {
        m += period;
    }
    return m < size ? m : period - 1 - m;
}

VLGR_FUNC float4 overscan_texel(__read_only image2d_t image, int x, int y, int2 size)
{
    int2 own = image_size(image);
    if (own.x == size.x && own.y == size.y) {
        return read_image(image, make_int2(overscan_mirror(x, size.x), overscan_mirror(y, size.y)));
    }
    return read_image(image,
        make_float2(((float)x + 0.5f) / (float)size.x, ((float)y + 0.5f) / (float)size.y));
}

/* The overlay laid over texel gid of a destination of size `size`. With base_cleared the
   source is not read: the base is transparent black wherever the picture would show, so a mask
   is laid onto a texture whatever that texture held before. */
VLGR_FUNC float4 overscan_overlaid(__read_only image2d_t source, __read_only image2d_t overlay, int2 gid,
    int2 size, float opacity, uint is_h_flipped, uint is_v_flipped, float2 offset, uint base_cleared)
{
    int2 overlay_size = image_size(overlay);
    int ow = overlay_size.x;
    int oh = overlay_size.y;
    int2 c = make_int2(gid.x - (int)offset.x, gid.y - (int)offset.y);

    float4 base = make_float4(0.0f, 0.0f, 0.0f, 1.0f);
    float4 cleared = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    if (c.x >= 0 && c.x < ow && c.y >= 0 && c.y < oh) {
        base = base_cleared != 0u ? cleared : overscan_texel(source, gid.x, gid.y, size);
    } else if (c.y < 0) {
        int k = (-c.y + oh - 1) / oh;
        base = base_cleared != 0u ? cleared : overscan_texel(source, gid.x, gid.y + k * oh, size);
        c.y = c.y + oh;
    } else if (c.y >= oh) {
        int k = c.y / oh;
        base = base_cleared != 0u ? cleared : overscan_texel(source, gid.x, gid.y - k * oh, size);
        c.y = c.y - oh;
    }

    int ox = is_h_flipped ? ow - 1 - c.x : c.x;
    int oy = is_v_flipped ? oh - 1 - c.y : c.y;
    float4 top = overscan_texel(overlay, ox, oy, overlay_size);
    float4 result = base + (top - base) * top.w;
    return blend(base, result, VLGR_Normal, opacity);
}

__kernel void kernel_velgrane_overscan_overlay(__read_only image2d_t source,
    __write_only image2d_t destination, __read_only image2d_t overlay, float opacity, uint is_h_flipped,
    uint is_v_flipped, float2 offset, uint base_cleared)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    write_image(destination, tex.gid,
        overscan_overlaid(source, overlay, tex.gid, tex.size, opacity, is_h_flipped, is_v_flipped, offset,
            base_cleared));
}

/* The gate over the picture and its mask onto a cleared base in one pass, as the two overlays
   would lay them: gate and mask have one size, so both destinations share the offset. */
__kernel void kernel_overscan_gate_and_mask(__read_only image2d_t source,
    __write_only image2d_t destination, __read_only image2d_t gate, __read_only image2d_t mask,
    __write_only image2d_t mask_destination, float2 offset)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    write_image(destination, tex.gid, overscan_overlaid(source, gate, tex.gid, tex.size, 1.0f, 0u, 0u, offset, 0u));
    write_image(mask_destination, tex.gid,
        overscan_overlaid(source, mask, tex.gid, tex.size, 1.0f, 0u, 0u, offset, 1u));
}
