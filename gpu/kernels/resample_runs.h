/* The bicubic resize in runs: each work item makes VLGR_RESAMPLE_RUN_WIDTH neighbouring outputs
   of a row for VLGR_RESAMPLE_RUN_ROWS rows. The source texels under a run's row are read once, each in one
   read, and each source row is filtered along x once and kept while the outputs below still
   weigh it, where texel by texel every output reads its sixteen taps (a reduction by two reads
   every texel about four times) and a shared tile costs barriers; the reads are most of the
   work on a CPU device. The sums are tex2D_bicubic's,
   in its order, so a run gives exactly its result. A run whose taps spread over more than
   VLGR_RESAMPLE_RUN_SPAN columns (a reduction by more than about 2.3) reads texel by texel. */
#ifndef VLGR_RESAMPLE_RUNS_H
#define VLGR_RESAMPLE_RUNS_H

#include "gpu/kernels/resample.h"
#include "gpu/kernels/resample_tile.h"
#include "gpu/kernels/texel.h"

/* The columns of a run: the first source column its taps reach, how many they span, and each
   output's tap at -1 (relative to the first column) and x weights. */
typedef struct {
    int first;
    int span;
    int taps[VLGR_RESAMPLE_RUN_WIDTH];
    float4 weights[VLGR_RESAMPLE_RUN_WIDTH];
} BicubicRunColumns;

VLGR_FUNC void bicubic_run_columns(BicubicRunColumns* run, int2 source_size, int2 size, int x0, int count)
{
    for (int k = 0; k < count; ++k) {
        Texel2d texel;
        texel.gid = make_int2(x0 + k, 0);
        texel.size = size;
        float2 p = resample_position(source_size, texel);
        BicubicCell cell = bicubic_cell(p.x, p.y);
        if (k == 0) {
            run->first = cell.i - 1;
        }
        run->taps[k] = cell.i - 1 - run->first;
        run->weights[k] = cell.wx;
        run->span = run->taps[k] + 4;
    }
}

/* The texel at c clamped to the image's edge, as read_image reads it. The OpenCL read without a
   sampler skips the sampler's handling in the CPU device's read, a good part of this kernel's
   time. */
VLGR_FUNC float4 resample_read_clamped(__read_only image2d_t source, int2 c, int2 last)
{
#ifdef __CUDACC__
    (void)last;
    return read_image(source, c);
#else
    return read_imagef(source, clamp(c, make_int2(0, 0), last));
#endif
}

/* Source row q of the run filtered along x (bspline_cubic_row) into row. */
VLGR_FUNC void bicubic_run_row(__read_only image2d_t source, const BicubicRunColumns* run, int count, int q,
    float4* row)
{
    float4 texels[VLGR_RESAMPLE_RUN_SPAN];
    int2 last = image_size(source) - make_int2(1, 1);
    for (int m = 0; m < run->span; ++m) {
        texels[m] = resample_read_clamped(source, make_int2(run->first + m, q), last);
    }
    for (int k = 0; k < count; ++k) {
        const float4* at = texels + run->taps[k];
        float4 w = run->weights[k];
        row[k] = at[0] * w.x + at[1] * w.y + at[2] * w.z + at[3] * w.w;
    }
}

/* One item per run of VLGR_RESAMPLE_RUN_WIDTH columns and VLGR_RESAMPLE_RUN_ROWS rows. */
VLGR_FUNC void bicubic_runs(__read_only image2d_t source, __write_only image2d_t destination)
{
    int2 source_size = image_size(source);
    int2 size = image_size(destination);
    int x0 = (int)get_global_id(0) * VLGR_RESAMPLE_RUN_WIDTH;
    int y0 = (int)get_global_id(1) * VLGR_RESAMPLE_RUN_ROWS;
    if (x0 >= size.x || y0 >= size.y) {
        return;
    }
    int count = min(VLGR_RESAMPLE_RUN_WIDTH, size.x - x0);
    int y1 = min(y0 + VLGR_RESAMPLE_RUN_ROWS, size.y);
    BicubicRunColumns columns;
    bicubic_run_columns(&columns, source_size, size, x0, count);
    if (columns.span > VLGR_RESAMPLE_RUN_SPAN) {
        for (int y = y0; y < y1; ++y) {
            for (int k = 0; k < count; ++k) {
                Texel2d texel;
                texel.gid = make_int2(x0 + k, y);
                texel.size = size;
                float2 p = resample_position(source_size, texel);
                write_image(destination, texel.gid, tex2D_bicubic(source, p.x, p.y));
            }
        }
        return;
    }
    /* Source row q filtered along x is rows[q & 3]: the four rows an output weighs are four
       neighbours, so they never share a slot. */
    float4 rows[4][VLGR_RESAMPLE_RUN_WIDTH];
    /* The first source row held; far above any first output's, so that output reads all four. */
    int held = -8;
    for (int y = y0; y < y1; ++y) {
        Texel2d texel;
        texel.gid = make_int2(x0, y);
        texel.size = size;
        float2 p = resample_position(source_size, texel);
        BicubicCell cell = bicubic_cell(p.x, p.y);
        int top = cell.j - 1;
        for (int q = max(top, held + 4); q < top + 4; ++q) {
            bicubic_run_row(source, &columns, count, q, rows[q & 3]);
        }
        held = top;
        const float4* above = rows[top & 3];
        const float4* at = rows[(top + 1) & 3];
        const float4* below = rows[(top + 2) & 3];
        const float4* further = rows[(top + 3) & 3];
        float4 w = cell.wy;
        for (int k = 0; k < count; ++k) {
            write_image(destination, make_int2(x0 + k, y),
                above[k] * w.x + at[k] * w.y + below[k] * w.z + further[k] * w.w);
        }
    }
}

#endif
