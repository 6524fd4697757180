/* The chroma average: each texel's CIE L*a*b* lightness and alpha with the mean a* and b* of
   the 2 size + 1 texels of its line, clamped to the edge (a line pass along x, then one along
   y; SaturationAverage). A work item takes a run of SATURATION_AVERAGE_RUN texels along the
   line, one per lane of a float16: every texel their windows cover is read and converted once,
   in lanes, and the run goes back to RGB in lanes. */
#include "gpu/kernels/lab_color.h"
#include "gpu/kernels/texel.h"
#include "framework/shaders/shared/texel_lanes.h"

#define SATURATION_AVERAGE_RUN 16
/* Texels a run converts at most: its own and up to 24 on either side. Windows reaching past
   them are read tap by tap. */
#define SATURATION_AVERAGE_SPAN (4 * SATURATION_AVERAGE_RUN)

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

/* A full run of texels from `first` along the line, written lane by lane. */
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
    int size, int vertical)
{
    int2 out_size = image_size(destination);
    int2 in_size = image_size(source);
    int n = vertical ? out_size.y : out_size.x;
    int m = vertical ? in_size.y : in_size.x;
    int2 id = global_id2();
    int first = (vertical ? id.y : id.x) * SATURATION_AVERAGE_RUN;
    int line = vertical ? id.x : id.y;
    int lines = vertical ? out_size.x : out_size.y;
    if (first >= n || line >= lines) {
        return;
    }
    int count = min(SATURATION_AVERAGE_RUN, n - first);
    int across = vertical ? saturation_average_centre(line, out_size.x, in_size.x)
                          : saturation_average_centre(line, out_size.y, in_size.y);
    int lo = saturation_average_centre(first, n, m) - size;
    int span = saturation_average_centre(first + count - 1, n, m) + size + 1 - lo;

    float l[SATURATION_AVERAGE_RUN];
    float a[SATURATION_AVERAGE_RUN];
    float b[SATURATION_AVERAGE_RUN];
    float alpha[SATURATION_AVERAGE_RUN];
    float taps = (float)(2 * size + 1);
    if (span <= SATURATION_AVERAGE_SPAN) {
        float span_l[SATURATION_AVERAGE_SPAN];
        float span_a[SATURATION_AVERAGE_SPAN];
        float span_b[SATURATION_AVERAGE_SPAN];
        float span_alpha[SATURATION_AVERAGE_SPAN];
        for (int g = 0; g < span; g += SATURATION_AVERAGE_RUN) {
            float r[SATURATION_AVERAGE_RUN];
            float gr[SATURATION_AVERAGE_RUN];
            float bl[SATURATION_AVERAGE_RUN];
            for (int i = 0; i < SATURATION_AVERAGE_RUN; ++i) {
                float4 c = saturation_average_read(source, vertical, lo + min(g + i, span - 1), across);
                r[i] = c.x;
                gr[i] = c.y;
                bl[i] = c.z;
                span_alpha[g + i] = c.w;
            }
            Float3Lanes lab = IMPrgb2lab(make_float3_lanes(vlgr_load_float16(r), vlgr_load_float16(gr), vlgr_load_float16(bl)));
            vlgr_store_float16(lab.x, span_l + g);
            vlgr_store_float16(lab.y, span_a + g);
            vlgr_store_float16(lab.z, span_b + g);
        }
        int k0 = saturation_average_centre(first, n, m) - lo;
        if (n == m && count == SATURATION_AVERAGE_RUN && span == k0 + SATURATION_AVERAGE_RUN + size) {
            /* Centres one texel apart (a full run at an equal size): each lane's window is the
               lanes' vector at offset j, summed in the same order as texel by texel. */
            float16 sum_a = vlgr_splat_float16(0.0f);
            float16 sum_b = vlgr_splat_float16(0.0f);
            for (int j = -size; j <= size; ++j) {
                sum_a += vlgr_load_float16(span_a + k0 + j);
                sum_b += vlgr_load_float16(span_b + k0 + j);
            }
            Float3Lanes rgb = IMPlab2rgb(make_float3_lanes(vlgr_load_float16(span_l + k0), sum_a / taps, sum_b / taps));
            saturation_average_write_run(destination, vertical, first, line, rgb, vlgr_load_float16(span_alpha + k0));
            return;
        }
        for (int i = 0; i < SATURATION_AVERAGE_RUN; ++i) {
            int k = saturation_average_centre(first + min(i, count - 1), n, m) - lo;
            float sum_a = 0.0f;
            float sum_b = 0.0f;
            for (int j = -size; j <= size; ++j) {
                sum_a += span_a[k + j];
                sum_b += span_b[k + j];
            }
            l[i] = span_l[k];
            a[i] = sum_a / taps;
            b[i] = sum_b / taps;
            alpha[i] = span_alpha[k];
        }
    } else {
        for (int i = 0; i < SATURATION_AVERAGE_RUN; ++i) {
            int c = saturation_average_centre(first + min(i, count - 1), n, m);
            float sum_a = 0.0f;
            float sum_b = 0.0f;
            for (int j = -size; j <= size; ++j) {
                float3 lab = IMPrgb2lab(to_float3(saturation_average_read(source, vertical, c + j, across)));
                sum_a += lab.y;
                sum_b += lab.z;
            }
            float4 centre = saturation_average_read(source, vertical, c, across);
            l[i] = IMPrgb2lab(to_float3(centre)).x;
            a[i] = sum_a / taps;
            b[i] = sum_b / taps;
            alpha[i] = centre.w;
        }
    }
    Float3Lanes rgb = IMPlab2rgb(make_float3_lanes(vlgr_load_float16(l), vlgr_load_float16(a), vlgr_load_float16(b)));
    float out_r[SATURATION_AVERAGE_RUN];
    float out_g[SATURATION_AVERAGE_RUN];
    float out_b[SATURATION_AVERAGE_RUN];
    vlgr_store_float16(rgb.x, out_r);
    vlgr_store_float16(rgb.y, out_g);
    vlgr_store_float16(rgb.z, out_b);
    for (int i = 0; i < count; ++i) {
        int p = first + i;
        write_image(destination, vertical ? make_int2(line, p) : make_int2(p, line),
            make_float4(out_r[i], out_g[i], out_b[i], alpha[i]));
    }
}
