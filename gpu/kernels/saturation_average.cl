/* The chroma average: each texel's CIE L*a*b* lightness and alpha with the mean a* and b* of
   the 2 size + 1 texels of its line, clamped to the edge (a line pass along x, then one along
   y; SaturationAverage). A work item takes a run of `run` texels along the line (the host
   makes the run and its windows fill whole groups of 16 lanes): every texel their windows cover
   is read and converted once, sixteen at a time in the lanes of a float16, and the run goes back
   to RGB sixteen texels at a time. */
#include "gpu/kernels/lab_color.h"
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
