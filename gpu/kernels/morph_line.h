/* The pieces of the line operators (morph_kernels.cl) that their runs forms share
   (morph_line_runs.h): where a destination texel's centre falls in the source, one tap's step,
   and a run's results and their writing. */
#ifndef VLGR_MORPH_LINE_H
#define VLGR_MORPH_LINE_H

#include "gpu/kernels/line_tile.h"
#include "gpu/kernels/texel.h"

/* One axis of the source texel under a destination texel: corners onto corners, index / (size - 1)
   of the source's size floored, the far edge one past the source (clamped by every read). In
   integers, exact at every size and free of a division where the sizes are equal. */
VLGR_FUNC int morph_axis_centre(int index, int size, int source_size)
{
    if (size <= 1) {
        return 0;
    }
    if (size == source_size) {
        return index == size - 1 ? size : index;
    }
    return (int)(((long)index * (long)source_size) / (long)(size - 1));
}

VLGR_FUNC int2 morph_centre(Texel2d texel, int2 source_size)
{
    return make_int2(morph_axis_centre(texel.gid.x, texel.size.x, source_size.x),
        morph_axis_centre(texel.gid.y, texel.size.y, source_size.y));
}

VLGR_FUNC float4 morph_step(float4 result, float4 value, bool dilate)
{
    return dilate ? max(result, value) : min(result, value);
}

/* The line operator of texel own of a line of the tile (origin its first texel's coordinate). */
VLGR_FUNC float4 morph_tile_texel(__local const float4* line, int origin, int own, int n, int m, int size, bool dilate)
{
    float start = dilate ? 0.0f : 1.0f;
    float4 result = make_float4(start, start, start, start);
    __local const float4* at = line + morph_axis_centre(own, n, m) - origin;
    for (int j = -size; j <= size; ++j) {
        result = morph_step(result, at[j], dilate);
    }
    return result;
}

VLGR_FUNC float16 morph_step16(float16 result, float16 value, bool dilate)
{
    return dilate ? max(result, value) : min(result, value);
}

/* A run of texels along the axis per item. */
typedef struct {
    int2 first; /* the destination texel of the run's first */
    int2 step;
    int count;  /* texels of the run inside the destination; 0 for items past it */
    float16 value; /* the run's results, one texel per quarter */
} MorphRun;

VLGR_FUNC float4 morph_run_texel(MorphRun run, int r)
{
    return r == 0 ? vlgr_quarter0(run.value)
                  : (r == 1 ? vlgr_quarter1(run.value) : (r == 2 ? vlgr_quarter2(run.value) : vlgr_quarter3(run.value)));
}

VLGR_FUNC void morph_run_write(__write_only image2d_t destination, MorphRun run)
{
    for (int r = 0; r < run.count; ++r) {
        write_image(destination, make_int2(run.first.x + r * run.step.x, run.first.y + r * run.step.y),
            morph_run_texel(run, r));
    }
}

#endif
