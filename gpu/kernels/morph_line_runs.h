/* morph_line along an axis (vertical or not) for a run of VLGR_CONVOLVE2_RUN (line_tile.h)
   neighbouring texels along it per item: the block's tile holds the span of its runs; where the
   source has the destination's size and the run ends before the line's last texel (which reads
   one past the source), the run's centres are its own texels and the taps are taken for the
   four at once, one texel per quarter of a float16, else texel by texel. Blocks whose span would
   not fit read each tap through the fetch. Every item passes the barrier.

   Included once per way of fetching a tap, with no guard: the includer defines
   VLGR_MORPH_RUNS_NAME (the function's name) and VLGR_MORPH_FETCH(source, at, source_size, args),
   the tap at integer position `at` of a source of `source_size` texels, clamped to its edge as an
   image read clamps; `args` are the fetch's own parameters. Both are undefined at the end. */

#include "gpu/kernels/morph_line.h"

VLGR_FUNC MorphRun VLGR_MORPH_RUNS_NAME(__local float4* lines, __read_only image2d_t source, int2 source_size,
    __write_only image2d_t destination, int size, bool vertical, bool dilate, float4 args)
{
    int2 dsize = image_size(destination);
    int2 gid = global_id2();
    int2 block = local_size2();
    int2 group = group_id2();
    int2 item = local_id2();
    int along_items = vertical ? block.y : block.x;
    int across_items = vertical ? block.x : block.y;
    int la = vertical ? item.y : item.x;
    int lc = vertical ? item.x : item.y;
    int n = vertical ? dsize.y : dsize.x;
    int m = vertical ? source_size.y : source_size.x;
    int line_index = vertical ? gid.x : gid.y;
    int lines_across = vertical ? dsize.x : dsize.y;
    int run0 = (vertical ? gid.y : gid.x) * VLGR_CONVOLVE2_RUN;
    int a0 = (vertical ? group.y : group.x) * along_items * VLGR_CONVOLVE2_RUN;
    int a1 = max(min(a0 + along_items * VLGR_CONVOLVE2_RUN, n) - 1, a0);
    int origin = morph_axis_centre(a0, n, m) - size;
    int span = morph_axis_centre(a1, n, m) + size + 1 - origin;
    bool tiled = size >= 0 && size <= VLGR_LINE_TILE_TEXELS && across_items * span <= VLGR_LINE_TILE_TEXELS;
    if (!tiled) {
        span = 0;
    }
    int across = morph_axis_centre(line_index, lines_across, vertical ? source_size.x : source_size.y);
    for (int a = la; a < span; a += along_items) {
        lines[lc * span + a] = VLGR_MORPH_FETCH(
            source, vertical ? make_int2(across, origin + a) : make_int2(origin + a, across), source_size, args);
    }
    block_barrier();
    MorphRun run;
    run.step = vertical ? make_int2(0, 1) : make_int2(1, 0);
    run.first = vertical ? make_int2(line_index, run0) : make_int2(run0, line_index);
    run.count = line_index < lines_across ? clamp(n - run0, 0, VLGR_CONVOLVE2_RUN) : 0;
    run.value = vlgr_splat_float16(0.0f);
    if (run.count == 0) {
        return run;
    }
    if (!tiled) {
        float4 q[VLGR_CONVOLVE2_RUN];
        for (int r = 0; r < VLGR_CONVOLVE2_RUN; ++r) {
            int own = min(run0 + r, n - 1);
            int2 centre = vertical ? make_int2(across, morph_axis_centre(own, n, m))
                                   : make_int2(morph_axis_centre(own, n, m), across);
            float start = dilate ? 0.0f : 1.0f;
            float4 result = make_float4(start, start, start, start);
            for (int j = -size; j <= size; ++j) {
                result = morph_step(result,
                    VLGR_MORPH_FETCH(source, make_int2(centre.x + j * run.step.x, centre.y + j * run.step.y), source_size, args),
                    dilate);
            }
            q[r] = result;
        }
        run.value = make_float16_quarters(q[0], q[1], q[2], q[3]);
        return run;
    }
    __local const float4* line = lines + lc * span;
    if (n == m && run0 + VLGR_CONVOLVE2_RUN <= n - 1) {
        __local const float4* at = line + run0 - origin;
        float start = dilate ? 0.0f : 1.0f;
        float16 result = vlgr_splat_float16(start);
        for (int j = -size; j <= size; ++j) {
            result = morph_step16(result, make_float16_quarters(at[j], at[j + 1], at[j + 2], at[j + 3]), dilate);
        }
        run.value = result;
        return run;
    }
    run.value = make_float16_quarters(morph_tile_texel(line, origin, min(run0, n - 1), n, m, size, dilate),
        morph_tile_texel(line, origin, min(run0 + 1, n - 1), n, m, size, dilate),
        morph_tile_texel(line, origin, min(run0 + 2, n - 1), n, m, size, dilate),
        morph_tile_texel(line, origin, min(run0 + 3, n - 1), n, m, size, dilate));
    return run;
}

#undef VLGR_MORPH_RUNS_NAME
#undef VLGR_MORPH_FETCH
