/* The film gate: its four edge pieces and two perforation strips composed into one layer with
   the mask of the perforation holes, and that layer laid over the picture, which repeats above
   and below the gate as the neighbouring frames of a strip of film. */
#include "framework/shaders/shared/overscan_params.h"
#include "framework/shaders/shared/texel_lanes.h"
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/texel.h"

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

/* A texel at integer coordinates, past the image's edges its edge texel, as the nearest,
   clamp-to-edge sampler reads it; clamped here, the read needs no sampler, which on the CPU
   device is the dearer part of a read. */
VLGR_FUNC float4 overscan_read(__read_only image2d_t image, int x, int y)
{
    int2 size = image_size(image);
    return read_image_inside(image, make_int2(clamp(x, 0, size.x - 1), clamp(y, 0, size.y - 1)));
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
        return read_image_inside(image, make_int2(overscan_mirror(x, size.x), overscan_mirror(y, size.y)));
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

/* ---- Runs of sixteen texels of a row, one texel a lane of each channel's float16: the gate's
   blends and the overlay run at the device's vector rate. Every kernel of the gate lays its
   texels through these same functions, so the launches agree texel for texel. */

#define OVERSCAN_CHANNEL(P, channel)                                                               \
    make_float16_quarters(make_float4((P##0).channel, (P##1).channel, (P##2).channel, (P##3).channel), \
        make_float4((P##4).channel, (P##5).channel, (P##6).channel, (P##7).channel),              \
        make_float4((P##8).channel, (P##9).channel, (P##a).channel, (P##b).channel),              \
        make_float4((P##c).channel, (P##d).channel, (P##e).channel, (P##f).channel))
#define OVERSCAN_TEXELS(lanes, P)                                                                  \
    lanes.r = OVERSCAN_CHANNEL(P, x);                                                              \
    lanes.g = OVERSCAN_CHANNEL(P, y);                                                              \
    lanes.b = OVERSCAN_CHANNEL(P, z);                                                              \
    lanes.a = OVERSCAN_CHANNEL(P, w);
/* Whether any texel the run read has coverage. */
#define OVERSCAN_SEEN(P)                                                                           \
    ((P##0).w != 0.0f || (P##1).w != 0.0f || (P##2).w != 0.0f || (P##3).w != 0.0f || (P##4).w != 0.0f \
        || (P##5).w != 0.0f || (P##6).w != 0.0f || (P##7).w != 0.0f || (P##8).w != 0.0f            \
        || (P##9).w != 0.0f || (P##a).w != 0.0f || (P##b).w != 0.0f || (P##c).w != 0.0f            \
        || (P##d).w != 0.0f || (P##e).w != 0.0f || (P##f).w != 0.0f)
/* A piece's texel at each lane that takes it; transparent black, and not read, elsewhere. */
#define OVERSCAN_READ(image, hex, take, x, y)                                                      \
    float4 piece_##hex = (take) ? overscan_read(image, (x), (y)) : zero;
/* A run that lies wholly on a piece reads sixteen neighbouring texels of it, leftwards for
   step -1. */
#define OVERSCAN_READ_LINE(image, hex, i, x0, step, y)                                             \
    float4 piece_##hex = overscan_read(image, (x0) + (step) * (i), (y));

/* Each lane of if_true where take is 1, of otherwise elsewhere. */
VLGR_FUNC TexelLanes overscan_select(TexelLanes if_true, TexelLanes otherwise, float16 take)
{
    float16 cut = vlgr_splat_float16(0.5f);
    TexelLanes c;
    c.r = vlgr_where_less(cut, take, if_true.r, otherwise.r);
    c.g = vlgr_where_less(cut, take, if_true.g, otherwise.g);
    c.b = vlgr_where_less(cut, take, if_true.b, otherwise.b);
    c.a = vlgr_where_less(cut, take, if_true.a, otherwise.a);
    return c;
}

VLGR_FUNC TexelLanes overscan_splat(float r, float g, float b, float a)
{
    TexelLanes c;
    c.r = vlgr_splat_float16(r);
    c.g = vlgr_splat_float16(g);
    c.b = vlgr_splat_float16(b);
    c.a = vlgr_splat_float16(a);
    return c;
}

/* Over-compositing of (colour, alpha) onto the base, clamped; a result without coverage keeps
   its colour at 0 instead of dividing by zero. */
VLGR_FUNC TexelLanes overscan_over(TexelLanes base, float16 r, float16 g, float16 b, float16 alpha)
{
    float16 a = alpha + base.a * (1.0f - alpha);
    float16 d = vlgr_where_less(vlgr_splat_float16(0.0f), a, a, a + 1.0f);
    TexelLanes c;
    c.r = clamp((r * alpha + base.r * base.a * (1.0f - alpha)) / d, 0.0f, 1.0f);
    c.g = clamp((g * alpha + base.g * base.a * (1.0f - alpha)) / d, 0.0f, 1.0f);
    c.b = clamp((b * alpha + base.b * base.a * (1.0f - alpha)) / d, 0.0f, 1.0f);
    c.a = clamp(a, 0.0f, 1.0f);
    return c;
}

/* The piece over the gate by its own alpha: the same over-compositing written as a move of the
   gate's colour towards the piece's by alpha over the coverage, one division a texel. A
   transparent texel leaves the gate exactly as it was (its colour and alpha lie in [0, 1], and
   its colour is 0 where it has no coverage), so transparent texels and runs need no lay. */
VLGR_FUNC TexelLanes overscan_lay(TexelLanes gate, TexelLanes piece)
{
    float16 a = piece.a + gate.a * (1.0f - piece.a);
    float16 t = piece.a / vlgr_where_less(vlgr_splat_float16(0.0f), a, a, a + 1.0f);
    TexelLanes c;
    c.r = clamp(gate.r + (piece.r - gate.r) * t, 0.0f, 1.0f);
    c.g = clamp(gate.g + (piece.g - gate.g) * t, 0.0f, 1.0f);
    c.b = clamp(gate.b + (piece.b - gate.b) * t, 0.0f, 1.0f);
    c.a = clamp(a, 0.0f, 1.0f);
    return c;
}

/* Lays the run's piece texels (transparent where the piece is not taken) over the gate c at
   opacity, when any of them is seen, and tells *laid; `keep` runs on their lanes before the
   opacity (a strip keeps its alpha as its mask there). */
#define OVERSCAN_LAY_SEEN(opacity, keep)                                                           \
    if (OVERSCAN_SEEN(piece_)) {                                                                   \
        OVERSCAN_TEXELS(p, piece_)                                                                 \
        keep;                                                                                      \
        p.a = p.a * (opacity);                                                                     \
        c = overscan_lay(c, p);                                                                    \
        *laid = 1;                                                                                 \
    }
#define OVERSCAN_LAY_PIECE(opacity) OVERSCAN_LAY_SEEN(opacity, (void)0)

/* How the run's columns q0 .. q0 + 15 meet the columns lo <= q < hi: 0 not at all, 2 all of
   them, 1 some (also for a run whose columns do not follow each other, taken lane by lane). */
VLGR_FUNC int overscan_meets(int line, int q0, int lo, int hi)
{
    if (line == 0) {
        return 1;
    }
    if (q0 + VLGR_TEXEL_LANES <= lo || q0 >= hi) {
        return 0;
    }
    return q0 >= lo && q0 + VLGR_TEXEL_LANES <= hi ? 2 : 1;
}

/* The piece over the gate c at the lanes whose columns q lie in lo <= q < hi, read at column
   q - lo of its row; *laid is set when any of its texels there has coverage. */
VLGR_FUNC TexelLanes overscan_piece_lanes(TexelLanes c, __read_only image2d_t piece, const int* qx, int line,
    int lo, int hi, int row, float opacity, int* laid)
{
    float4 zero = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    TexelLanes p;
    int q0 = qx[0];
    int meets = overscan_meets(line, q0, lo, hi);
    if (meets == 2) {
#define OVERSCAN_PIECE(i, hex, quarter, component) OVERSCAN_READ_LINE(piece, hex, i, q0 - lo, 1, row)
        VLGR_EACH_LANE(OVERSCAN_PIECE)
#undef OVERSCAN_PIECE
        OVERSCAN_LAY_PIECE(opacity)
    } else if (meets == 1) {
#define OVERSCAN_PIECE(i, hex, quarter, component) OVERSCAN_READ(piece, hex, qx[i] >= lo && qx[i] < hi, qx[i] - lo, row)
        VLGR_EACH_LANE(OVERSCAN_PIECE)
#undef OVERSCAN_PIECE
        OVERSCAN_LAY_PIECE(opacity)
    }
    return c;
}

/* The gate layer at layer column qx[lane] of layer row qy, with the mask of the perforation
   holes there. With line set the columns follow each other from qx[0], so a run that lies
   wholly on a piece or beside it is told once rather than lane by lane. A piece is read at
   integer coordinates: past its own size its edge texels repeat, so every piece ends in
   transparent texels on the sides that face the picture; a strip past its width repeats its
   edge column, read once for the run. *laid tells whether any piece or strip had coverage at
   the run: where none had, the gate is transparent black and the mask white at every lane. */
VLGR_FUNC TexelLanes overscan_gate_lanes(__read_only image2d_t gate_left, __read_only image2d_t gate_right,
    __read_only image2d_t gate_top, __read_only image2d_t gate_bottom, __read_only image2d_t perforation_left,
    __read_only image2d_t perforation_right, OverscanGate g, const int* qx, int line, int qy, float16* mask,
    int* laid)
{
    *laid = 0;
    int w = g.w;
    int h = g.h;
    int q0 = qx[0];
    float4 zero = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    TexelLanes c = overscan_splat(0.0f, 0.0f, 0.0f, 0.0f);
    c = overscan_piece_lanes(c, gate_left, qx, line, 0, g.left_size.x, qy, g.opacity, laid);
    int ry = qy - h + g.right_size.y;
    if (ry >= 0 && ry < h) {
        int rx = w - g.right_size.x;
        c = overscan_piece_lanes(c, gate_right, qx, line, rx, rx + w, ry, g.opacity, laid);
    }
    int lx = g.left_size.x;
    if (qy >= 0 && qy < h) {
        c = overscan_piece_lanes(c, gate_top, qx, line, lx, lx + g.middle, qy, g.opacity, laid);
    }
    int by = qy - h + g.bottom_size.y;
    if (by >= 0 && by < h) {
        c = overscan_piece_lanes(c, gate_bottom, qx, line, lx, lx + g.middle, by, g.opacity, laid);
    }
    TexelLanes p;
    /* A strip's mask is its alpha where it is taken: transparent lanes elsewhere. */
    float16 lm = vlgr_splat_float16(0.0f);
    int ly = qy - g.left_strip_y;
    if (ly >= 0 && ly < h && g.left_opacity > 0.0f) {
        int strip = image_size(perforation_left).x;
        float4 edge = overscan_read(perforation_left, strip - 1, ly);
        float opacity = g.opacity * g.left_opacity;
        int meets = overscan_meets(line, q0, 0, w);
        if (meets == 2 && q0 >= strip) {
            /* Past the strip's width: its edge texel at every lane. */
            if (edge.w != 0.0f) {
                p = overscan_splat(edge.x, edge.y, edge.z, edge.w);
                lm = p.a;
                p.a = p.a * opacity;
                c = overscan_lay(c, p);
                *laid = 1;
            }
        } else if (meets == 2 && q0 + VLGR_TEXEL_LANES <= strip) {
#define OVERSCAN_LEFT_STRIP(i, hex, quarter, component) OVERSCAN_READ_LINE(perforation_left, hex, i, q0, 1, ly)
            VLGR_EACH_LANE(OVERSCAN_LEFT_STRIP)
#undef OVERSCAN_LEFT_STRIP
            OVERSCAN_LAY_SEEN(opacity, lm = p.a)
        } else if (meets != 0) {
#define OVERSCAN_LEFT_STRIP(i, hex, quarter, component)                                            \
    float4 piece_##hex = !(qx[i] >= 0 && qx[i] < w) ? zero                                         \
        : qx[i] < strip                             ? overscan_read(perforation_left, qx[i], ly) \
                                                    : edge;
            VLGR_EACH_LANE(OVERSCAN_LEFT_STRIP)
#undef OVERSCAN_LEFT_STRIP
            OVERSCAN_LAY_SEEN(opacity, lm = p.a)
        }
    }
    /* The right strip is read from its right edge leftwards: the left one mirrored. Lane i of a
       line reads column s0 - i. */
    float16 rm = vlgr_splat_float16(0.0f);
    int sy = qy - g.right_strip_y;
    if (sy >= 0 && sy < h && g.right_opacity > 0.0f) {
        int sw = g.strip_width;
        float4 edge = overscan_read(perforation_right, sw - 1, sy);
        float opacity = g.opacity * g.right_opacity;
        int s0 = sw - (q0 - g.right_strip_x);
        /* The lanes' columns s0 - 15 .. s0 taken where they lie in [0, w). */
        int meets = overscan_meets(line, s0 - (VLGR_TEXEL_LANES - 1), 0, w);
        if (meets == 2 && s0 - (VLGR_TEXEL_LANES - 1) >= sw) {
            if (edge.w != 0.0f) {
                p = overscan_splat(edge.x, edge.y, edge.z, edge.w);
                rm = p.a;
                p.a = p.a * opacity;
                c = overscan_lay(c, p);
                *laid = 1;
            }
        } else if (meets == 2 && s0 < sw) {
#define OVERSCAN_RIGHT_STRIP(i, hex, quarter, component) OVERSCAN_READ_LINE(perforation_right, hex, i, s0, -1, sy)
            VLGR_EACH_LANE(OVERSCAN_RIGHT_STRIP)
#undef OVERSCAN_RIGHT_STRIP
            OVERSCAN_LAY_SEEN(opacity, rm = p.a)
        } else if (meets != 0) {
#define OVERSCAN_RIGHT_STRIP(i, hex, quarter, component)                                           \
    int sx_##hex = sw - (qx[i] - g.right_strip_x);                                                 \
    float4 piece_##hex = !(sx_##hex >= 0 && sx_##hex < w) ? zero                                   \
        : sx_##hex < sw                                   ? overscan_read(perforation_right, sx_##hex, sy) \
                                                          : edge;
            VLGR_EACH_LANE(OVERSCAN_RIGHT_STRIP)
#undef OVERSCAN_RIGHT_STRIP
            OVERSCAN_LAY_SEEN(opacity, rm = p.a)
        }
    }
    /* Nothing laid: the exposure and the mask below give these, with no strip to mask. */
    if (*laid == 0) {
        *mask = vlgr_splat_float16(1.0f);
        return c;
    }
    /* A negative exposure darkens only the dark parts of the gate, a positive one all of it. */
    TexelLanes e;
    e.r = clamp(clamp(c.r * g.gain, 0.0f, 1.0f), 0.0f, 1.0f);
    e.g = clamp(clamp(c.g * g.gain, 0.0f, 1.0f), 0.0f, 1.0f);
    e.b = clamp(clamp(c.b * g.gain, 0.0f, 1.0f), 0.0f, 1.0f);
    e.a = clamp(c.a, 0.0f, 1.0f);
    *mask = clamp(1.0f - (lm + rm), 0.0f, 1.0f);
    if (g.exposure < 0.0f) {
        float3 k = kIMP_Y_YCbCr_factor;
        float16 luma = c.r * k.x + c.g * k.y + c.b * k.z;
        TexelLanes dark;
        dark.r = vlgr_where_less(luma, vlgr_splat_float16(0.5f), e.r, c.r);
        dark.g = vlgr_where_less(luma, vlgr_splat_float16(0.5f), e.g, c.g);
        dark.b = vlgr_where_less(luma, vlgr_splat_float16(0.5f), e.b, c.b);
        dark.a = vlgr_where_less(luma, vlgr_splat_float16(0.5f), e.a, c.a);
        return dark;
    }
    return e;
}

/* The overlay over the base (overscan_base) as the layer pass lays it at an opacity. */
VLGR_FUNC TexelLanes overscan_composite(TexelLanes base, TexelLanes top, float opacity)
{
    float16 r = base.r + (top.r - base.r) * top.a;
    float16 g = base.g + (top.g - base.g) * top.a;
    float16 b = base.b + (top.b - base.b) * top.a;
    TexelLanes result = overscan_over(base, r, g, b, vlgr_splat_float16(opacity));
    float weight = clamp(opacity, 0.0f, 1.0f);
    result.r = base.r + (result.r - base.r) * weight;
    result.g = base.g + (result.g - base.g) * weight;
    result.b = base.b + (result.b - base.b) * weight;
    return result;
}

/* The mask of one gate value, m, as lanes of an opaque grey. */
VLGR_FUNC TexelLanes overscan_grey(float16 m)
{
    TexelLanes c;
    c.r = m;
    c.g = m;
    c.b = m;
    c.a = vlgr_splat_float16(1.0f);
    return c;
}

/* The base beneath each lane of a run: opaque black beside the overlay, else the picture's
   texel of the lane's row. With base_cleared the source is not read: the base is transparent
   black wherever the picture would show, so a mask is laid onto a texture whatever that texture
   held before. */
#define OVERSCAN_BENEATH(i, hex, quarter, component)                                               \
    float4 piece_##hex = place[i].beneath == 0 ? make_float4(0.0f, 0.0f, 0.0f, 1.0f)              \
        : base_cleared != 0u ? zero                                                                \
                             : overscan_texel(source, run.x0 + min(i, run.count - 1), place[i].row, run.size);
VLGR_FUNC TexelLanes overscan_base_lanes(
    __read_only image2d_t source, const OverscanPlace* place, TexelRun run, uint base_cleared)
{
    float4 zero = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    VLGR_EACH_LANE(OVERSCAN_BENEATH)
    TexelLanes base;
    OVERSCAN_TEXELS(base, piece_)
    return base;
}
#undef OVERSCAN_BENEATH

/* Where each lane of a run reads an overlay of overlay_size centred by offset. Lanes past a
   short run repeat its last texel. */
#define OVERSCAN_PLACE(i, hex, quarter, component)                                                 \
    place[i] = overscan_place(                                                                     \
        make_int2(run.x0 + min(i, run.count - 1), run.y), overlay_size, is_h_flipped, is_v_flipped, offset);
VLGR_FUNC void overscan_place_lanes(
    TexelRun run, int2 overlay_size, uint is_h_flipped, uint is_v_flipped, float2 offset, OverscanPlace* place)
{
    VLGR_EACH_LANE(OVERSCAN_PLACE)
}
#undef OVERSCAN_PLACE

/* The overlay's texels where the lanes read it. */
#define OVERSCAN_OVERLAY(i, hex, quarter, component)                                               \
    float4 piece_##hex = overscan_texel(overlay, place[i].at.x, place[i].at.y, overlay_size);
VLGR_FUNC TexelLanes overscan_overlay_lanes(__read_only image2d_t overlay, const OverscanPlace* place)
{
    int2 overlay_size = image_size(overlay);
    VLGR_EACH_LANE(OVERSCAN_OVERLAY)
    TexelLanes top;
    OVERSCAN_TEXELS(top, piece_)
    return top;
}
#undef OVERSCAN_OVERLAY

/* The gate layer of the destination's size and its mask, sixteen texels a work item. */
__kernel void kernel_velgrane_overscan(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image2d_t gate_left, __read_only image2d_t gate_right, __read_only image2d_t gate_top,
    __read_only image2d_t gate_bottom, __read_only image2d_t perforation_left,
    __read_only image2d_t perforation_right, __write_only image2d_t damage_mask,
    __global const overscan_params_t* params)
{
    TexelRun run = get_texel_run(destination);
    if (!texel_run_inside(run)) {
        return;
    }
    (void)source;
    OverscanGate g = overscan_gate(gate_left, gate_right, gate_bottom, perforation_right, *params, run.size.x, run.size.y);
    int qx[VLGR_TEXEL_LANES];
#define OVERSCAN_COLUMN(i, hex, quarter, component) qx[i] = run.x0 + min(i, run.count - 1);
    VLGR_EACH_LANE(OVERSCAN_COLUMN)
#undef OVERSCAN_COLUMN
    float16 m;
    int laid;
    TexelLanes c = overscan_gate_lanes(gate_left, gate_right, gate_top, gate_bottom, perforation_left,
        perforation_right, g, qx, run.count == VLGR_TEXEL_LANES ? 1 : 0, run.y, &m, &laid);
    write_texel_lanes(damage_mask, run, overscan_grey(m));
    write_texel_lanes(destination, run, c);
}

/* Reads are taken at texel centres (overscan_texel), sixteen texels a work item. */
__kernel void kernel_velgrane_overscan_overlay(__read_only image2d_t source,
    __write_only image2d_t destination, __read_only image2d_t overlay, float opacity, uint is_h_flipped,
    uint is_v_flipped, float2 offset, uint base_cleared)
{
    TexelRun run = get_texel_run(destination);
    if (!texel_run_inside(run)) {
        return;
    }
    OverscanPlace place[VLGR_TEXEL_LANES];
    overscan_place_lanes(run, image_size(overlay), is_h_flipped, is_v_flipped, offset, place);
    TexelLanes base = overscan_base_lanes(source, place, run, base_cleared);
    TexelLanes top = overscan_overlay_lanes(overlay, place);
    write_texel_lanes(destination, run, overscan_composite(base, top, opacity));
}

/* The gate over the picture and its mask onto a cleared base in one pass, as the two overlays
   would lay them: gate and mask have one size, so both destinations share the offset. */
__kernel void kernel_overscan_gate_and_mask(__read_only image2d_t source,
    __write_only image2d_t destination, __read_only image2d_t gate, __read_only image2d_t mask,
    __write_only image2d_t mask_destination, float2 offset, float opacity)
{
    TexelRun run = get_texel_run(destination);
    if (!texel_run_inside(run)) {
        return;
    }
    OverscanPlace place[VLGR_TEXEL_LANES];
    overscan_place_lanes(run, image_size(gate), 0u, 0u, offset, place);
    write_texel_lanes(destination, run,
        overscan_composite(overscan_base_lanes(source, place, run, 0u), overscan_overlay_lanes(gate, place), opacity));
    write_texel_lanes(mask_destination, run,
        overscan_composite(overscan_base_lanes(source, place, run, 1u), overscan_overlay_lanes(mask, place), opacity));
}

/* The gate layer assembled where the gate overlay reads it, laid over the picture, and its mask
   onto a cleared base, in one pass: the texels kernel_velgrane_overscan would write into the
   gate and mask layers of gate_size and kernel_overscan_gate_and_mask would read back. The
   lanes of a run share the layer's row. */
__kernel void kernel_overscan_frame(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image2d_t gate_left, __read_only image2d_t gate_right, __read_only image2d_t gate_top,
    __read_only image2d_t gate_bottom, __read_only image2d_t perforation_left,
    __read_only image2d_t perforation_right, __write_only image2d_t mask_destination,
    overscan_params_t params, int2 gate_size, float2 offset, float opacity)
{
    TexelRun run = get_texel_run(destination);
    if (!texel_run_inside(run)) {
        return;
    }
    OverscanGate g = overscan_gate(gate_left, gate_right, gate_bottom, perforation_right, params, gate_size.x, gate_size.y);
    /* A whole run over the layer's columns reads one layer row and one picture row, the same for
       all its lanes, at consecutive columns: its places are told once. */
    OverscanPlace first = overscan_place(make_int2(run.x0, run.y), gate_size, 0u, 0u, offset);
    int2 own = image_size(source);
    if (run.count == VLGR_TEXEL_LANES && first.at.x >= 0 && first.at.x + VLGR_TEXEL_LANES <= gate_size.x
        && own.x == run.size.x && own.y == run.size.y) {
        int qx[VLGR_TEXEL_LANES];
#define OVERSCAN_COLUMN(i, hex, quarter, component) qx[i] = first.at.x + i;
        VLGR_EACH_LANE(OVERSCAN_COLUMN)
#undef OVERSCAN_COLUMN
        float16 m;
        int laid;
        TexelLanes gate = overscan_gate_lanes(gate_left, gate_right, gate_top, gate_bottom, perforation_left,
            perforation_right, g, qx, 1, overscan_mirror(first.at.y, gate_size.y), &m, &laid);
        int row = overscan_mirror(first.row, run.size.y);
        if (laid == 0 && opacity == 1.0f) {
            /* Through the window the gate is transparent black at every lane. The composite at
               opacity 1 then gives the picture's texel clamped to [0, 1] and opaque: its moves
               towards the gate are by 0 and its move back from the clamped value is exact for
               the texels of a half-float picture (below 2^24 in magnitude). Texel by texel, with
               no lanes to fill. */
            float4 white = make_float4(1.0f, 1.0f, 1.0f, 1.0f);
#define OVERSCAN_WINDOW(i, hex, quarter, component)                                                \
    {                                                                                              \
        float4 p = read_image_inside(source, make_int2(run.x0 + i, row));                                 \
        write_image(destination, make_int2(run.x0 + i, run.y),                                     \
            make_float4(clamp(p.x, 0.0f, 1.0f), clamp(p.y, 0.0f, 1.0f), clamp(p.z, 0.0f, 1.0f), 1.0f)); \
        write_image(mask_destination, make_int2(run.x0 + i, run.y), white);                       \
    }
            VLGR_EACH_LANE(OVERSCAN_WINDOW)
#undef OVERSCAN_WINDOW
            return;
        }
#define OVERSCAN_PICTURE(i, hex, quarter, component) float4 piece_##hex = read_image_inside(source, make_int2(run.x0 + i, row));
        VLGR_EACH_LANE(OVERSCAN_PICTURE)
#undef OVERSCAN_PICTURE
        TexelLanes base;
        OVERSCAN_TEXELS(base, piece_)
        write_texel_lanes(destination, run, overscan_composite(base, gate, opacity));
        /* The mask onto a cleared base: at opacity 1 an opaque grey in [0, 1] stays as it is. */
        write_texel_lanes(mask_destination, run,
            opacity == 1.0f ? overscan_grey(m)
                            : overscan_composite(overscan_splat(0.0f, 0.0f, 0.0f, 0.0f), overscan_grey(m), opacity));
        return;
    }
    OverscanPlace place[VLGR_TEXEL_LANES];
    overscan_place_lanes(run, gate_size, 0u, 0u, offset, place);
    /* The layers are read at whole texels of their own size: the mirrored repeat of an integer
       read. */
    int qx[VLGR_TEXEL_LANES];
#define OVERSCAN_COLUMN(i, hex, quarter, component) qx[i] = overscan_mirror(place[i].at.x, gate_size.x);
    VLGR_EACH_LANE(OVERSCAN_COLUMN)
#undef OVERSCAN_COLUMN
    float16 m;
    int laid;
    TexelLanes gate = overscan_gate_lanes(gate_left, gate_right, gate_top, gate_bottom, perforation_left,
        perforation_right, g, qx, 0, overscan_mirror(place[0].at.y, gate_size.y), &m, &laid);
    write_texel_lanes(
        destination, run, overscan_composite(overscan_base_lanes(source, place, run, 0u), gate, opacity));
    write_texel_lanes(
        mask_destination, run, overscan_composite(overscan_base_lanes(source, place, run, 1u), overscan_grey(m), opacity));
}

#undef OVERSCAN_CHANNEL
#undef OVERSCAN_TEXELS
#undef OVERSCAN_SEEN
#undef OVERSCAN_LAY_PIECE
#undef OVERSCAN_LAY_SEEN
#undef OVERSCAN_READ
#undef OVERSCAN_READ_LINE
