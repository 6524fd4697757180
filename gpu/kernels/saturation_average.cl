/* The chroma average: each texel's CIE L*a*b* lightness and alpha with the mean a* and b* of
   the 2 size + 1 texels of its line, clamped to the edge (a line pass along x, then one along
   y; SaturationAverage). A work item takes a run of `run` texels along the line (the host
   makes the run and its windows fill whole groups of 16 lanes): every texel their windows cover
   is read and converted once, sixteen at a time in the lanes of a float16, and the run goes back
   to RGB sixteen texels at a time. */
#include "gpu/kernels/lab_color.h"
#include "gpu/kernels/run_peaks.h"
#include "gpu/kernels/texel.h"
#include "framework/shaders/shared/texel_lanes.h"

#define SATURATION_AVERAGE_LANES 16
/* Texels a run converts at most. Windows reaching past them are read tap by tap. */
#define SATURATION_AVERAGE_SPAN 64

/* One axis of the morphology kernels' centre: index of a line of size texels onto a source
   line of source_size. */
VLGR_FUNC int saturation_average_centre(int index, int size, int source_size)
{
    return (int)floor(vlgr_edge_ratio(index, size) * (float)source_size);
}

/* Source texel p of the line (clamped to the edge) across the line at `across`. */
VLGR_FUNC float4 saturation_average_read(__read_only image2d_t source, int vertical, int p, int across)
{
    int2 size = image_size(source);
    return vertical ? read_image(source, make_int2(across, clamp(p, 0, size.y - 1)))
                    : read_image(source, make_int2(clamp(p, 0, size.x - 1), across));
}

/* Sixteen texels from `first` along the line, written lane by lane. */
VLGR_FUNC void saturation_average_write_run(__write_only image2d_t destination, int vertical, int first, int line,
    Float3Lanes rgb, float16 alpha)
{
#define SATURATION_AVERAGE_WRITE_LANE(i, hex, quarter, component)                                  \
    write_image(destination, vertical ? make_int2(line, first + i) : make_int2(first + i, line),   \
        make_float4(VLGR_LANE(rgb.x, hex, quarter, component), VLGR_LANE(rgb.y, hex, quarter, component), \
            VLGR_LANE(rgb.z, hex, quarter, component), VLGR_LANE(alpha, hex, quarter, component)));
    VLGR_EACH_LANE(SATURATION_AVERAGE_WRITE_LANE)
#undef SATURATION_AVERAGE_WRITE_LANE
}

__kernel void kernel_saturation_average(__read_only image2d_t source, __write_only image2d_t destination,
    int size, int vertical, int run)
{
    int2 out_size = image_size(destination);
    int2 in_size = image_size(source);
    int n = vertical ? out_size.y : out_size.x;
    int m = vertical ? in_size.y : in_size.x;
    int2 id = global_id2();
    int first = (vertical ? id.y : id.x) * run;
    int line = vertical ? id.x : id.y;
    int lines = vertical ? out_size.x : out_size.y;
    if (first >= n || line >= lines) {
        return;
    }
    int count = min(run, n - first);
    int across = vertical ? saturation_average_centre(line, out_size.x, in_size.x)
                          : saturation_average_centre(line, out_size.y, in_size.y);
    int lo = saturation_average_centre(first, n, m) - size;
    int span = saturation_average_centre(first + count - 1, n, m) + size + 1 - lo;
    bool spanned = span <= SATURATION_AVERAGE_SPAN;
    float taps = (float)(2 * size + 1);

    float span_l[SATURATION_AVERAGE_SPAN];
    float span_a[SATURATION_AVERAGE_SPAN];
    float span_b[SATURATION_AVERAGE_SPAN];
    float span_alpha[SATURATION_AVERAGE_SPAN];
    if (spanned) {
        for (int g = 0; g < span; g += SATURATION_AVERAGE_LANES) {
            float r[SATURATION_AVERAGE_LANES];
            float gr[SATURATION_AVERAGE_LANES];
            float bl[SATURATION_AVERAGE_LANES];
            /* Lanes past the span convert a copy of its last texel, which no window reads. */
            for (int i = 0; i < SATURATION_AVERAGE_LANES && g + i < span; ++i) {
                float4 c = saturation_average_read(source, vertical, lo + g + i, across);
                r[i] = c.x;
                gr[i] = c.y;
                bl[i] = c.z;
                span_alpha[g + i] = c.w;
            }
            for (int i = span - g; i < SATURATION_AVERAGE_LANES; ++i) {
                r[i] = r[span - g - 1];
                gr[i] = gr[span - g - 1];
                bl[i] = bl[span - g - 1];
            }
            Float3Lanes lab = IMPrgb2lab(make_float3_lanes(vlgr_load_float16(r), vlgr_load_float16(gr), vlgr_load_float16(bl)));
            vlgr_store_float16(lab.x, span_l + g);
            vlgr_store_float16(lab.y, span_a + g);
            vlgr_store_float16(lab.z, span_b + g);
        }
    }
    for (int q = 0; q < count; q += SATURATION_AVERAGE_LANES) {
        int part = min(SATURATION_AVERAGE_LANES, count - q);
        int k0 = saturation_average_centre(first + q, n, m) - lo;
        if (spanned && n == m && part == SATURATION_AVERAGE_LANES
            && saturation_average_centre(first + q + part - 1, n, m) - lo == k0 + part - 1) {
            /* Centres one texel apart (sixteen texels of a line at an equal size): each lane's
               window is the lanes' vector at offset j, summed in the same order as texel by
               texel. */
            float16 sum_a = vlgr_splat_float16(0.0f);
            float16 sum_b = vlgr_splat_float16(0.0f);
            for (int j = -size; j <= size; ++j) {
                sum_a += vlgr_load_float16(span_a + k0 + j);
                sum_b += vlgr_load_float16(span_b + k0 + j);
            }
            Float3Lanes rgb = IMPlab2rgb(make_float3_lanes(vlgr_load_float16(span_l + k0), sum_a / taps, sum_b / taps));
            saturation_average_write_run(destination, vertical, first + q, line, rgb, vlgr_load_float16(span_alpha + k0));
            continue;
        }
        float l[SATURATION_AVERAGE_LANES];
        float a[SATURATION_AVERAGE_LANES];
        float b[SATURATION_AVERAGE_LANES];
        float alpha[SATURATION_AVERAGE_LANES];
        for (int i = 0; i < SATURATION_AVERAGE_LANES; ++i) {
            int c = saturation_average_centre(first + q + min(i, part - 1), n, m);
            float sum_a = 0.0f;
            float sum_b = 0.0f;
            if (spanned) {
                int k = c - lo;
                for (int j = -size; j <= size; ++j) {
                    sum_a += span_a[k + j];
                    sum_b += span_b[k + j];
                }
                l[i] = span_l[k];
                alpha[i] = span_alpha[k];
            } else {
                for (int j = -size; j <= size; ++j) {
                    float3 lab = IMPrgb2lab(to_float3(saturation_average_read(source, vertical, c + j, across)));
                    sum_a += lab.y;
                    sum_b += lab.z;
                }
                float4 centre = saturation_average_read(source, vertical, c, across);
                l[i] = IMPrgb2lab(to_float3(centre)).x;
                alpha[i] = centre.w;
            }
            a[i] = sum_a / taps;
            b[i] = sum_b / taps;
        }
        Float3Lanes rgb = IMPlab2rgb(make_float3_lanes(vlgr_load_float16(l), vlgr_load_float16(a), vlgr_load_float16(b)));
        float out_r[SATURATION_AVERAGE_LANES];
        float out_g[SATURATION_AVERAGE_LANES];
        float out_b[SATURATION_AVERAGE_LANES];
        vlgr_store_float16(rgb.x, out_r);
        vlgr_store_float16(rgb.y, out_g);
        vlgr_store_float16(rgb.z, out_b);
        for (int i = 0; i < part; ++i) {
            int p = first + q + i;
            write_image(destination, vertical ? make_int2(line, p) : make_int2(p, line),
                make_float4(out_r[i], out_g[i], out_b[i], alpha[i]));
        }
    }
}

/* Both line passes of one iteration in one launch, at an equal size: a block of 4 x 32 runs of
   16 texels works out the pass along x for its 64 columns on its rows and `size` rows above and
   below into a shared tile, in L*a*b* as the pass along y converts it (the way back to RGB
   clamps), and takes the pass along y from there. Rows the tile reaches past the image are
   never read. Fits sizes up to SATURATION_TILE_SIZE. */
#define SATURATION_TILE_COLUMNS 64
#define SATURATION_TILE_BLOCK_ROWS 32
#define SATURATION_TILE_SIZE 4
#define SATURATION_TILE_ROWS (SATURATION_TILE_BLOCK_ROWS + 2 * SATURATION_TILE_SIZE)
#define SATURATION_TILE_TEXELS (SATURATION_TILE_COLUMNS * SATURATION_TILE_ROWS)
/* The row's texels the pass along x reads: the columns and `size` more either side. */
#define SATURATION_TILE_SPAN (SATURATION_TILE_COLUMNS + 2 * SATURATION_TILE_SIZE)
/* Two rows' texels in whole groups of 16 lanes. */
#define SATURATION_TILE_PAIR_LANES ((2 * SATURATION_TILE_SPAN + SATURATION_AVERAGE_LANES - 1) / SATURATION_AVERAGE_LANES * SATURATION_AVERAGE_LANES)

/* Sixteen neighbours of the shared tile as lanes, and back (the vector loads and stores take no
   shared pointers on every device). */
VLGR_FUNC float16 saturation_tile_load(__local const float* p)
{
    return make_float16_quarters(make_float4(p[0], p[1], p[2], p[3]), make_float4(p[4], p[5], p[6], p[7]),
        make_float4(p[8], p[9], p[10], p[11]), make_float4(p[12], p[13], p[14], p[15]));
}

VLGR_FUNC void saturation_tile_store(float16 v, __local float* p)
{
#define SATURATION_TILE_STORE_LANE(i, hex, quarter, component) p[i] = VLGR_LANE(v, hex, quarter, component);
    VLGR_EACH_LANE(SATURATION_TILE_STORE_LANE)
#undef SATURATION_TILE_STORE_LANE
}

/* True when a lane's colour lies outside the RGB cube, so that the way back to RGB clamps it: the
   linear channels of IMPlab2rgb before their sRGB curve, which keeps [0, 1] in [0, 1]. */
VLGR_FUNC bool saturation_average_leaves_cube(Float3Lanes lab)
{
    float16 fy = (lab.x + 16.0f) / 116.0f;
    float16 fx = lab.y / 500.0f + fy;
    float16 fz = fy - lab.z / 200.0f;
    float16 x = lab_f_inverse(fx) * kIMP_Cielab_X / 100.0f;
    float16 y = lab_f_inverse(fy) * kIMP_Cielab_Y / 100.0f;
    float16 z = lab_f_inverse(fz) * kIMP_Cielab_Z / 100.0f;
    float16 r = 3.2406f * x - 1.5372f * y - 0.4986f * z;
    float16 g = -0.9689f * x + 1.8758f * y + 0.0415f * z;
    float16 b = 0.0557f * x - 0.2040f * y + 1.0570f * z;
    float16 low = min(min(r, g), b);
    float16 high = max(max(r, g), b);
    float4 l4 = min(min(vlgr_quarter0(low), vlgr_quarter1(low)), min(vlgr_quarter2(low), vlgr_quarter3(low)));
    float4 h4 = max(max(vlgr_quarter0(high), vlgr_quarter1(high)), max(vlgr_quarter2(high), vlgr_quarter3(high)));
    return min(min(l4.x, l4.y), min(l4.z, l4.w)) < 0.0f || max(max(h4.x, h4.y), max(h4.z, h4.w)) > 1.0f;
}

/* The windows of the pass along x for the tile's 64 columns from `x0`, from one row's span of
   texels in L*a*b* (those from x0 - size on, clamped to the image), into tile row `r`. */
VLGR_FUNC void saturation_tile_windows(const float* span_l, const float* span_a, const float* span_b,
    const float* span_alpha, __local float* tile_l, __local float* tile_a, __local float* tile_b,
    __local float* tile_alpha, int size, int x0, int width, int r)
{
    int lo = x0 - size;
    int span = SATURATION_TILE_COLUMNS + 2 * size;
    float taps = (float)(2 * size + 1);
    for (int q = 0; q < SATURATION_TILE_COLUMNS; q += SATURATION_AVERAGE_LANES) {
        int c0 = saturation_average_centre(x0 + q, width, width);
        float16 l;
        float16 a;
        float16 b;
        float16 alpha;
        if (saturation_average_centre(x0 + q + SATURATION_AVERAGE_LANES - 1, width, width) == c0 + SATURATION_AVERAGE_LANES - 1
            && c0 + SATURATION_AVERAGE_LANES - 1 < width) {
            /* Centres one texel apart inside the image: the windows are the lanes at offset j,
               summed in the order of the line pass. */
            int k0 = c0 - lo;
            float16 sum_a = vlgr_splat_float16(0.0f);
            float16 sum_b = vlgr_splat_float16(0.0f);
            for (int j = -size; j <= size; ++j) {
                sum_a += vlgr_load_float16(span_a + k0 + j);
                sum_b += vlgr_load_float16(span_b + k0 + j);
            }
            l = vlgr_load_float16(span_l + k0);
            a = sum_a / taps;
            b = sum_b / taps;
            alpha = vlgr_load_float16(span_alpha + k0);
        } else {
            float ls[SATURATION_AVERAGE_LANES];
            float as[SATURATION_AVERAGE_LANES];
            float bs[SATURATION_AVERAGE_LANES];
            float alphas[SATURATION_AVERAGE_LANES];
            for (int i = 0; i < SATURATION_AVERAGE_LANES; ++i) {
                int c = saturation_average_centre(x0 + q + i, width, width);
                float sum_a = 0.0f;
                float sum_b = 0.0f;
                for (int j = -size; j <= size; ++j) {
                    int k = clamp(clamp(c + j, 0, width - 1) - lo, 0, span - 1);
                    sum_a += span_a[k];
                    sum_b += span_b[k];
                }
                int k = clamp(clamp(c, 0, width - 1) - lo, 0, span - 1);
                ls[i] = span_l[k];
                alphas[i] = span_alpha[k];
                as[i] = sum_a / taps;
                bs[i] = sum_b / taps;
            }
            l = vlgr_load_float16(ls);
            a = vlgr_load_float16(as);
            b = vlgr_load_float16(bs);
            alpha = vlgr_load_float16(alphas);
        }
        /* What the pass along y reads back of the pass along x: the colour clamped into the RGB
           cube. Inside the cube the round trip gives the colour back within its rounding (about
           1e-6 of a channel, far below the half-float texel the pass writes), so only lanes of
           a run that leaves the cube take it. */
        Float3Lanes lab = make_float3_lanes(l, a, b);
        if (saturation_average_leaves_cube(lab)) {
            lab = IMPrgb2lab(IMPlab2rgb(lab));
        }
        int at = r * SATURATION_TILE_COLUMNS + q;
        saturation_tile_store(lab.x, tile_l + at);
        saturation_tile_store(lab.y, tile_a + at);
        saturation_tile_store(lab.z, tile_b + at);
        saturation_tile_store(alpha, tile_alpha + at);
    }
}

/* The pass along x of the tile's 64 columns from `x0` on `count` (1 or 2) image rows from `row`
   on, into tile rows from `r` on. The rows' spans go through the conversion one after the
   other: two spans of 64 + 2 size texels (70 at size 3) take one group of 16 lanes fewer than
   each on its own. */
VLGR_FUNC void saturation_tile_rows(__read_only image2d_t source, __local float* tile_l, __local float* tile_a,
    __local float* tile_b, __local float* tile_alpha, int size, int x0, int row, int r, int count)
{
    int2 n = image_size(source);
    int lo = x0 - size;
    int span = SATURATION_TILE_COLUMNS + 2 * size;
    int texels = count * span;
    int across0 = clamp(saturation_average_centre(row, n.y, n.y), 0, n.y - 1);
    int across1 = clamp(saturation_average_centre(row + count - 1, n.y, n.y), 0, n.y - 1);
    float span_l[SATURATION_TILE_PAIR_LANES];
    float span_a[SATURATION_TILE_PAIR_LANES];
    float span_b[SATURATION_TILE_PAIR_LANES];
    float span_alpha[SATURATION_TILE_PAIR_LANES];
    for (int g = 0; g < texels; g += SATURATION_AVERAGE_LANES) {
        float r_[SATURATION_AVERAGE_LANES];
        float g_[SATURATION_AVERAGE_LANES];
        float b_[SATURATION_AVERAGE_LANES];
        /* Lanes past the spans convert their last texel, which no window reads, read once. */
        float4 c = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
        for (int i = 0; i < SATURATION_AVERAGE_LANES; ++i) {
            int t = g + i;
            if (t < texels) {
                c = t < span ? saturation_average_read(source, 0, lo + t, across0)
                             : saturation_average_read(source, 0, lo + t - span, across1);
            }
            r_[i] = c.x;
            g_[i] = c.y;
            b_[i] = c.z;
            span_alpha[t] = c.w;
        }
        Float3Lanes lab = IMPrgb2lab(make_float3_lanes(vlgr_load_float16(r_), vlgr_load_float16(g_), vlgr_load_float16(b_)));
        vlgr_store_float16(lab.x, span_l + g);
        vlgr_store_float16(lab.y, span_a + g);
        vlgr_store_float16(lab.z, span_b + g);
    }
    for (int k = 0; k < count; ++k) {
        int at = k * span;
        saturation_tile_windows(span_l + at, span_a + at, span_b + at, span_alpha + at, tile_l, tile_a, tile_b,
            tile_alpha, size, x0, n.x, r + k);
    }
}

/* One block of kernel_saturation_average_tile, its shared tile given. */
VLGR_FUNC void saturation_average_tile(__read_only image2d_t source, __write_only image2d_t destination, int size,
    __local float* tile_l, __local float* tile_a, __local float* tile_b, __local float* tile_alpha)
{
    int2 n = image_size(destination);
    int2 block = local_size2();
    int2 item = local_id2();
    int2 group = group_id2();
    int x0 = group.x * SATURATION_TILE_COLUMNS;
    int y0 = group.y * SATURATION_TILE_BLOCK_ROWS;
    int rows = SATURATION_TILE_BLOCK_ROWS + 2 * size;
    /* An item takes two rows of the tile (an even number of them), those inside the image. */
    for (int r = 2 * (item.y * block.x + item.x); r < rows; r += 2 * block.x * block.y) {
        int row = y0 - size + r;
        int top = max(row, 0);
        int bottom = min(row + 1, n.y - 1);
        if (top <= bottom && x0 < n.x) {
            saturation_tile_rows(source, tile_l, tile_a, tile_b, tile_alpha, size, x0, top, r + top - row, bottom - top + 1);
        }
    }
    block_barrier();
    int x = x0 + item.x * SATURATION_AVERAGE_LANES;
    int y = y0 + item.y;
    if (x >= n.x || y >= n.y) {
        return;
    }
    float taps = (float)(2 * size + 1);
    int cy = saturation_average_centre(y, n.y, n.y);
    int centre_row = (clamp(cy, 0, n.y - 1) - (y0 - size)) * SATURATION_TILE_COLUMNS;
    int count = min(SATURATION_AVERAGE_LANES, n.x - x);
    int c0 = saturation_average_centre(x, n.x, n.x);
    float16 sum_a = vlgr_splat_float16(0.0f);
    float16 sum_b = vlgr_splat_float16(0.0f);
    float16 l;
    float16 alpha;
    if (count == SATURATION_AVERAGE_LANES
        && saturation_average_centre(x + SATURATION_AVERAGE_LANES - 1, n.x, n.x) == c0 + SATURATION_AVERAGE_LANES - 1
        && c0 + SATURATION_AVERAGE_LANES - 1 < n.x) {
        /* Centres one texel apart inside the image: the tile's own columns. */
        int k = c0 - x0;
        for (int j = -size; j <= size; ++j) {
            int at = (clamp(cy + j, 0, n.y - 1) - (y0 - size)) * SATURATION_TILE_COLUMNS + k;
            sum_a += saturation_tile_load(tile_a + at);
            sum_b += saturation_tile_load(tile_b + at);
        }
        l = saturation_tile_load(tile_l + centre_row + k);
        alpha = saturation_tile_load(tile_alpha + centre_row + k);
    } else {
        float as[SATURATION_AVERAGE_LANES];
        float bs[SATURATION_AVERAGE_LANES];
        float ls[SATURATION_AVERAGE_LANES];
        float alphas[SATURATION_AVERAGE_LANES];
        for (int i = 0; i < SATURATION_AVERAGE_LANES; ++i) {
            /* Lanes past the row's end repeat its last texel. */
            int k = clamp(saturation_average_centre(x + min(i, count - 1), n.x, n.x), 0, n.x - 1) - x0;
            float a = 0.0f;
            float b = 0.0f;
            for (int j = -size; j <= size; ++j) {
                int at = (clamp(cy + j, 0, n.y - 1) - (y0 - size)) * SATURATION_TILE_COLUMNS + k;
                a += tile_a[at];
                b += tile_b[at];
            }
            as[i] = a;
            bs[i] = b;
            ls[i] = tile_l[centre_row + k];
            alphas[i] = tile_alpha[centre_row + k];
        }
        sum_a = vlgr_load_float16(as);
        sum_b = vlgr_load_float16(bs);
        l = vlgr_load_float16(ls);
        alpha = vlgr_load_float16(alphas);
    }
    Float3Lanes rgb = IMPlab2rgb(make_float3_lanes(l, sum_a / taps, sum_b / taps));
    if (count == SATURATION_AVERAGE_LANES) {
        saturation_average_write_run(destination, 0, x, y, rgb, alpha);
        return;
    }
    float out_r[SATURATION_AVERAGE_LANES];
    float out_g[SATURATION_AVERAGE_LANES];
    float out_b[SATURATION_AVERAGE_LANES];
    float out_alpha[SATURATION_AVERAGE_LANES];
    vlgr_store_float16(rgb.x, out_r);
    vlgr_store_float16(rgb.y, out_g);
    vlgr_store_float16(rgb.z, out_b);
    vlgr_store_float16(alpha, out_alpha);
    for (int i = 0; i < count; ++i) {
        write_image(destination, make_int2(x + i, y), make_float4(out_r[i], out_g[i], out_b[i], out_alpha[i]));
    }
}

#define SATURATION_TILE_ARRAYS                                                                     \
    VLGR_SHARED float tile_l[SATURATION_TILE_TEXELS];                                              \
    VLGR_SHARED float tile_a[SATURATION_TILE_TEXELS];                                              \
    VLGR_SHARED float tile_b[SATURATION_TILE_TEXELS];                                              \
    VLGR_SHARED float tile_alpha[SATURATION_TILE_TEXELS];

__kernel void kernel_saturation_average_tile(__read_only image2d_t source, __write_only image2d_t destination, int size)
{
    SATURATION_TILE_ARRAYS
    saturation_average_tile(source, destination, size, tile_l, tile_a, tile_b, tile_alpha);
}

/* kernel_saturation_average_tile only in the blocks that hold a texel within reach.x columns and
   reach.y rows of a run whose entry in `peaks` (laid out as `layout` says, run_peaks.h) is `least`
   or more; the other blocks write nothing. */
__kernel void kernel_saturation_average_tile_near(__read_only image2d_t source, __write_only image2d_t destination,
    int size, __global const float* peaks, int4 layout, int2 reach, float least)
{
    SATURATION_TILE_ARRAYS
    VLGR_SHARED int near;
    int2 n = image_size(destination);
    int2 block = local_size2();
    int2 item = local_id2();
    int2 group = group_id2();
    int items = block.x * block.y;
    int flat = item.y * block.x + item.x;
    int x0 = group.x * SATURATION_TILE_COLUMNS;
    int y0 = group.y * SATURATION_TILE_BLOCK_ROWS;
    int r0 = run_peak_entry(layout, min(max(x0 - reach.x, 0), n.x - 1));
    int r1 = run_peak_entry(layout, min(x0 + SATURATION_TILE_COLUMNS - 1 + reach.x, n.x - 1));
    int j0 = max(y0 - reach.y, 0);
    int j1 = min(y0 + SATURATION_TILE_BLOCK_ROWS - 1 + reach.y, n.y - 1);
    int across = r1 - r0 + 1;
    if (flat == 0) {
        near = 0;
    }
    block_barrier();
    for (int k = flat; k < across * (j1 - j0 + 1); k += items) {
        if (peaks[(j0 + k / across) * layout.x + r0 + k % across] >= least) {
            near = 1;
        }
    }
    block_barrier();
    /* The same for every item of the block. */
    if (near == 0) {
        return;
    }
    saturation_average_tile(source, destination, size, tile_l, tile_a, tile_b, tile_alpha);
}

#undef SATURATION_TILE_ARRAYS
