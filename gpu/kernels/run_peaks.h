/* A buffer of peaks: for each row, the largest value of something over each run of texels, so
   that a pass can skip what lies far from every run that reaches a threshold. Its layout is an
   int4 (runs, stride, items, 0): a row has `runs` entries; the columns lie in strips `stride`
   wide of `items` runs of sixteen each (the strip's last run shorter where sixteen items reach
   past the stride). Runs of sixteen from column 0 on are strips of sixteen of one run each. */
#ifndef VLGR_RUN_PEAKS_H
#define VLGR_RUN_PEAKS_H

#include "framework/shaders/shared/texel_lanes.h"

/* The entry of a row that holds column c. */
VLGR_FUNC int run_peak_entry(int4 layout, int c)
{
    return (c / layout.y) * layout.z + (c % layout.y) / VLGR_TEXEL_LANES;
}

/* Whether a run over columns c0 .. c1 of rows j0 .. j1 (all inside the image) has a peak of
   `least` or more. Entries grow with their columns, so those from c0's to c1's are the runs
   that hold a column between them. */
VLGR_FUNC bool run_peaks_reach(
    __global const float* peaks, int4 layout, float least, int c0, int c1, int j0, int j1)
{
    int e0 = run_peak_entry(layout, c0);
    int e1 = run_peak_entry(layout, c1);
    for (int j = j0; j <= j1; ++j) {
        for (int e = e0; e <= e1; ++e) {
            if (peaks[j * layout.x + e] >= least) {
                return true;
            }
        }
    }
    return false;
}

#endif
