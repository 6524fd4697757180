/* The film gate: its four edge pieces and two perforation strips composed into one layer with
   the mask of the perforation holes, and that layer laid over the picture, which repeats above
   and below the gate as the neighbouring frames of a strip of film. */
#include "framework/shaders/shared/overscan_params.h"
#include "framework/shaders/shared/texel_lanes.h"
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

/* What every texel of one gate layer shares, worked out once per run of texels. */
typedef struct {
    int w;
    int h;
    float opacity;
    int2 left_size;
    int2 right_size;
    int2 bottom_size;
    int middle;
    int left_strip_y;
    int right_strip_x;
    int right_strip_y;
    int strip_width;
    float left_opacity;
    float right_opacity;
    float exposure;
    float gain;
} OverscanGate;

VLGR_FUNC OverscanGate overscan_gate(__read_only image2d_t gate_left, __read_only image2d_t gate_right,
    __read_only image2d_t gate_bottom, __read_only image2d_t perforation_right,
    overscan_params_t params, int w, int h)
{
    OverscanGate g;
    g.w = w;
    g.h = h;
    g.opacity = params.opacity;
    g.left_size = image_size(gate_left);
    g.right_size = image_size(gate_right);
    g.bottom_size = image_size(gate_bottom);
    g.middle = w - g.right_size.x - g.left_size.x;
    g.left_strip_y = (int)floor(params.perforation.l_offset.y * (float)h);
    g.right_strip_x = (int)(params.perforation.r_offset.x * (float)w);
    g.right_strip_y = (int)(params.perforation.r_offset.y * (float)h);
    g.strip_width = image_size(perforation_right).x;
    g.left_opacity = params.perforation.left_opacity;
    g.right_opacity = params.perforation.right_opacity;
    g.exposure = params.perforation.exposure;
    g.gain = exp2(g.exposure);
    return g;
}

/* Texel gid of the gate layer, with the mask of the perforation holes there. */
VLGR_FUNC float4 overscan_gate_at(__read_only image2d_t gate_left, __read_only image2d_t gate_right,
    __read_only image2d_t gate_top, __read_only image2d_t gate_bottom, __read_only image2d_t perforation_left,
    __read_only image2d_t perforation_right, OverscanGate g, int2 gid, float* mask)
{
    int w = g.w;
    int h = g.h;
    float4 c = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    if (gid.x < g.left_size.x) {
        c = blend_normal(c, overscan_piece(gate_left, gid, g.opacity));
    }
    int2 q = make_int2(gid.x - w + g.right_size.x, gid.y - h + g.right_size.y);
    if (overscan_inside(q, w, h)) {
        c = blend_normal(c, overscan_piece(gate_right, q, g.opacity));
    }
    q = make_int2(gid.x - g.left_size.x, gid.y);
    if (overscan_inside(q, g.middle, h)) {
        c = blend_normal(c, overscan_piece(gate_top, q, g.opacity));
    }
    q = make_int2(gid.x - g.left_size.x, gid.y - h + g.bottom_size.y);
    if (overscan_inside(q, g.middle, h)) {
        c = blend_normal(c, overscan_piece(gate_bottom, q, g.opacity));
    }
    float lm = 0.0f;
    q = make_int2(gid.x, gid.y - g.left_strip_y);
    if (overscan_inside(q, w, h) && g.left_opacity > 0.0f) {
        float4 p = read_image(perforation_left, q);
        lm = p.w;
        p.w = p.w * g.opacity * g.left_opacity;
        c = blend_normal(c, p);
    }
    /* The right strip is read from its right edge leftwards: the left one mirrored. */
    float rm = 0.0f;
    q = make_int2(g.strip_width - (gid.x - g.right_strip_x), gid.y - g.right_strip_y);
    if (overscan_inside(q, w, h) && g.right_opacity > 0.0f) {
        float4 p = read_image(perforation_right, q);
        rm = p.w;
        p.w = p.w * g.opacity * g.right_opacity;
        c = blend_normal(c, p);
    }
    /* A negative exposure darkens only the dark parts of the gate, a positive one all of it. */
    float3 rgb = to_float3(c);
    if (lum(rgb) < 0.5f || g.exposure >= 0.0f) {
        c = clamp(to_float4(clamp(rgb * g.gain, 0.0f, 1.0f), c.w), 0.0f, 1.0f);
    }
    *mask = clamp(1.0f - (lm + rm), 0.0f, 1.0f);
    return c;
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
    OverscanGate g = overscan_gate(gate_left, gate_right, gate_bottom, perforation_right, *params, tex.size.x, tex.size.y);
    float m;
    float4 c = overscan_gate_at(gate_left, gate_right, gate_top, gate_bottom, perforation_left, perforation_right, g,
        tex.gid, &m);
    write_image(damage_mask, tex.gid, make_float4(m, m, m, 1.0f));
    write_image(destination, tex.gid, c);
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

/* Where texel gid of a destination reads an overlay of overlay_size centred by offset: the
   overlay's texel, and the picture beneath (0 beside the overlay, where the base is opaque
   black; else the picture's row, which repeats one overlay height away above and below). */
typedef struct {
    int2 at;
    int row;
    int beneath;
} OverscanPlace;

VLGR_FUNC OverscanPlace overscan_place(int2 gid, int2 overlay_size, uint is_h_flipped, uint is_v_flipped, float2 offset)
{
    int ow = overlay_size.x;
    int oh = overlay_size.y;
    int2 c = make_int2(gid.x - (int)offset.x, gid.y - (int)offset.y);
    OverscanPlace place;
    place.row = gid.y;
    place.beneath = 1;
    if (c.y < 0) {
        int k = (-c.y + oh - 1) / oh;
        place.row = gid.y + k * oh;
        c.y = c.y + oh;
    } else if (c.y >= oh) {
        int k = c.y / oh;
        place.row = gid.y - k * oh;
        c.y = c.y - oh;
    } else if (c.x < 0 || c.x >= ow) {
        place.beneath = 0;
    }
    place.at = make_int2(is_h_flipped ? ow - 1 - c.x : c.x, is_v_flipped ? oh - 1 - c.y : c.y);
    return place;
}

/* The base under the overlay. With base_cleared the source is not read: the base is transparent
   black wherever the picture would show, so a mask is laid onto a texture whatever that texture
   held before. */
VLGR_FUNC float4 overscan_base(__read_only image2d_t source, OverscanPlace place, int2 gid, int2 size, uint base_cleared)
{
    if (place.beneath == 0) {
        return make_float4(0.0f, 0.0f, 0.0f, 1.0f);
    }
    return base_cleared != 0u ? make_float4(0.0f, 0.0f, 0.0f, 0.0f) : overscan_texel(source, gid.x, place.row, size);
}

VLGR_FUNC float4 overscan_composite(float4 base, float4 top, float opacity)
{
    float4 result = base + (top - base) * top.w;
    return blend(base, result, VLGR_Normal, opacity);
}

/* The overlay laid over texel gid of a destination of size `size`. */
VLGR_FUNC float4 overscan_overlaid(__read_only image2d_t source, __read_only image2d_t overlay, int2 gid,
    int2 size, float opacity, uint is_h_flipped, uint is_v_flipped, float2 offset, uint base_cleared)
{
    int2 overlay_size = image_size(overlay);
    OverscanPlace place = overscan_place(gid, overlay_size, is_h_flipped, is_v_flipped, offset);
    float4 top = overscan_texel(overlay, place.at.x, place.at.y, overlay_size);
    return overscan_composite(overscan_base(source, place, gid, size, base_cleared), top, opacity);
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

/* The gate layer assembled where the gate overlay reads it, laid over the picture, and its mask
   onto a cleared base, in one pass: the texels kernel_velgrane_overscan would write into the
   gate and mask layers of gate_size and kernel_overscan_gate_and_mask would read back. A run of
   sixteen texels of a row per work item shares what the layer's texels share. */
__kernel void kernel_overscan_frame(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image2d_t gate_left, __read_only image2d_t gate_right, __read_only image2d_t gate_top,
    __read_only image2d_t gate_bottom, __read_only image2d_t perforation_left,
    __read_only image2d_t perforation_right, __write_only image2d_t mask_destination,
    overscan_params_t params, int2 gate_size, float2 offset)
{
    TexelRun run = get_texel_run(destination);
    if (!texel_run_inside(run)) {
        return;
    }
    OverscanGate g = overscan_gate(gate_left, gate_right, gate_bottom, perforation_right, params, gate_size.x, gate_size.y);
    for (int l = 0; l < run.count; ++l) {
        int2 gid = make_int2(run.x0 + l, run.y);
        OverscanPlace place = overscan_place(gid, gate_size, 0u, 0u, offset);
        /* The layers are read at whole texels of their own size: the mirrored repeat of an
           integer read. */
        int2 q = make_int2(overscan_mirror(place.at.x, gate_size.x), overscan_mirror(place.at.y, gate_size.y));
        float m;
        float4 gate = overscan_gate_at(gate_left, gate_right, gate_top, gate_bottom, perforation_left,
            perforation_right, g, q, &m);
        write_image(destination, gid, overscan_composite(overscan_base(source, place, gid, run.size, 0u), gate, 1.0f));
        write_image(mask_destination, gid,
            overscan_composite(overscan_base(source, place, gid, run.size, 1u), make_float4(m, m, m, 1.0f), 1.0f));
    }
}
