/* The bilinear resize in runs: each work item makes VLGR_BILINEAR_RUN_WIDTH neighbouring outputs
   of a row for VLGR_BILINEAR_RUN_ROWS rows. Each source row under the run is read once, left to
   right, every texel in one read (the last two are kept while the next output still weighs
   them), filtered along x once and kept while the outputs below still weigh it. A shared tile
   does the same with barriers, which a CPU device pays for dearly; the reads are most of the
   work. The mixes are kernel_bilinear's, in its order, so a run gives exactly its result, at any
   size: a reduction by two or more simply skips the texels no output weighs. */
#ifndef VLGR_BILINEAR_RUNS_H
#define VLGR_BILINEAR_RUNS_H

#include "gpu/kernels/resample.h"
#include "gpu/kernels/resample_runs.h"
#include "gpu/kernels/resample_tile.h"
#include "gpu/kernels/texel.h"

/* The tap at 0 of a position along one axis and its fraction, as kernel_bilinear's tile sets
   them. */
typedef struct {
    int tap;
    float fraction;
} BilinearTap;

VLGR_FUNC BilinearTap bilinear_tap(float p)
{
    float shifted = p - 0.1f;
    float base = floor(shifted);
    BilinearTap t;
    t.tap = (int)base;
    t.fraction = shifted - base;
    return t;
}

/* Source row q filtered along x at the run's taps into row. Taps never decrease from one output
   to the next, so a texel once passed is never read again. */
VLGR_FUNC void bilinear_run_row(__read_only image2d_t source, const int* taps, const float* fractions, int count,
    int q, int2 last, float4* row)
{
    int held = taps[0] - 2;
    float4 left = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    float4 right = left;
    for (int k = 0; k < count; ++k) {
        int t = taps[k];
        if (t == held + 1) {
            left = right;
            right = resample_read_clamped(source, make_int2(t + 1, q), last);
        } else if (t != held) {
            left = resample_read_clamped(source, make_int2(t, q), last);
            right = resample_read_clamped(source, make_int2(t + 1, q), last);
        }
        held = t;
        row[k] = mix(left, right, fractions[k]);
    }
}

/* One item per run of VLGR_BILINEAR_RUN_WIDTH columns and VLGR_BILINEAR_RUN_ROWS rows. */
VLGR_FUNC void bilinear_runs(__read_only image2d_t source, __write_only image2d_t destination)
{
    int2 source_size = image_size(source);
    int2 size = image_size(destination);
    int x0 = (int)get_global_id(0) * VLGR_BILINEAR_RUN_WIDTH;
    int y0 = (int)get_global_id(1) * VLGR_BILINEAR_RUN_ROWS;
    if (x0 >= size.x || y0 >= size.y) {
        return;
    }
    int count = min(VLGR_BILINEAR_RUN_WIDTH, size.x - x0);
    int y1 = min(y0 + VLGR_BILINEAR_RUN_ROWS, size.y);
    int2 last = source_size - make_int2(1, 1);
    Texel2d texel;
    texel.size = size;
    int taps[VLGR_BILINEAR_RUN_WIDTH];
    float fractions[VLGR_BILINEAR_RUN_WIDTH];
    for (int k = 0; k < count; ++k) {
        texel.gid = make_int2(x0 + k, y0);
        BilinearTap t = bilinear_tap(resample_position(source_size, texel).x);
        taps[k] = t.tap;
        fractions[k] = t.fraction;
    }
    /* Source row q filtered along x is rows[q & 1]: an output weighs two neighbouring rows. */
    float4 rows[2][VLGR_BILINEAR_RUN_WIDTH];
    /* The upper row held; far enough above any first output's that it reads both. */
    int held = -4;
    for (int y = y0; y < y1; ++y) {
        texel.gid = make_int2(x0, y);
        BilinearTap t = bilinear_tap(resample_position(source_size, texel).y);
        for (int q = max(t.tap, held + 2); q <= t.tap + 1; ++q) {
            bilinear_run_row(source, taps, fractions, count, q, last, rows[q & 1]);
        }
        held = t.tap;
        const float4* top = rows[t.tap & 1];
        const float4* bottom = rows[(t.tap + 1) & 1];
        for (int k = 0; k < count; ++k) {
            write_image(destination, make_int2(x0 + k, y), mix(top[k], bottom[k], t.fraction));
        }
    }
}

#endif
