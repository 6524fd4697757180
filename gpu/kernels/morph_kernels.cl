/* Line operators along one axis (step (1, 0) or (0, 1)) over 2 size + 1 taps; the morphology
   kernels run them horizontally, then vertically. */
#include "gpu/kernels/blend_layer.h"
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

/* The line operator of a destination texel: the maximum from 0 (dilate) or the minimum from 1
   of the 2 size + 1 source texels along the step about its centre. Along an axis a block reads
   the span of its lines once into a shared tile (clamped to the edge as every tap is); steps off
   the axes, and blocks whose span would not fit, read each tap from the image. Items outside
   the destination get 0. */
VLGR_FUNC float4 morph_line(__local float4* lines, __read_only image2d_t source,
    __write_only image2d_t destination, int size, int2 step, bool dilate)
{
    Texel2d texel = get_texel2d(destination);
    int2 source_size = image_size(source);
    bool vertical = step.x == 0 && step.y == 1;
    bool horizontal = step.x == 1 && step.y == 0;
    int2 block = local_size2();
    int2 group = group_id2();
    int2 item = local_id2();
    int along_items = vertical ? block.y : block.x;
    int across_items = vertical ? block.x : block.y;
    int la = vertical ? item.y : item.x;
    int lc = vertical ? item.x : item.y;
    int n = vertical ? texel.size.y : texel.size.x;
    int m = vertical ? source_size.y : source_size.x;
    int a0 = vertical ? group.y * block.y : group.x * block.x;
    int a1 = max(min(a0 + along_items, n) - 1, a0);
    int origin = 0;
    int span = 0;
    bool tiled = (vertical || horizontal) && size >= 0 && size <= VLGR_LINE_TILE_TEXELS;
    if (tiled) {
        origin = morph_axis_centre(a0, n, m) - size;
        span = morph_axis_centre(a1, n, m) + size + 1 - origin;
        tiled = across_items * span <= VLGR_LINE_TILE_TEXELS;
    }
    /* Every item reaches the barrier, as in kernel_convolve2_line. */
    if (!tiled) {
        span = 0;
    }
    int across = vertical ? morph_axis_centre(texel.gid.x, texel.size.x, source_size.x)
                          : morph_axis_centre(texel.gid.y, texel.size.y, source_size.y);
    for (int a = la; a < span; a += along_items) {
        lines[lc * span + a] = read_image(source, vertical ? make_int2(across, origin + a) : make_int2(origin + a, across));
    }
    block_barrier();
    if (!get_texel_boundary(texel)) {
        return make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    }
    float start = dilate ? 0.0f : 1.0f;
    float4 result = make_float4(start, start, start, start);
    if (tiled) {
        int own = vertical ? texel.gid.y : texel.gid.x;
        __local const float4* at = lines + lc * span + morph_axis_centre(own, n, m) - origin;
        for (int j = -size; j <= size; ++j) {
            result = morph_step(result, at[j], dilate);
        }
    } else {
        int2 centre = morph_centre(texel, source_size);
        for (int j = -size; j <= size; ++j) {
            result = morph_step(result, read_image(source, make_int2(centre.x + j * step.x, centre.y + j * step.y)), dilate);
        }
    }
    return result;
}

VLGR_FUNC void morph_line_write(__local float4* lines, __read_only image2d_t source,
    __write_only image2d_t destination, int size, int2 step, bool dilate)
{
    float4 result = morph_line(lines, source, destination, size, step, dilate);
    Texel2d texel = get_texel2d(destination);
    if (get_texel_boundary(texel)) {
        write_image(destination, texel.gid, result);
    }
}

__kernel void kernel_dilate(__read_only image2d_t source, __write_only image2d_t destination, int size,
    int2 step)
{
    VLGR_SHARED float4 lines[VLGR_LINE_TILE_TEXELS];
    morph_line_write(lines, source, destination, size, step, true);
}

__kernel void kernel_erode(__read_only image2d_t source, __write_only image2d_t destination, int size,
    int2 step)
{
    VLGR_SHARED float4 lines[VLGR_LINE_TILE_TEXELS];
    morph_line_write(lines, source, destination, size, step, false);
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

/* morph_line along an axis (vertical or not) for a run of VLGR_CONVOLVE2_RUN (line_tile.h)
   neighbouring texels along it per item: the block's tile holds the span of its runs; where the
   source has the destination's size and the run ends before the line's last texel (which reads
   one past the source), the run's centres are its own texels and the taps are taken for the
   four at once, one texel per quarter of a float16, else texel by texel. Blocks whose span would
   not fit read each tap from the image. Every item passes the barrier. */
VLGR_FUNC MorphRun morph_line_runs(__local float4* lines, __read_only image2d_t source,
    __write_only image2d_t destination, int size, bool vertical, bool dilate)
{
    int2 dsize = image_size(destination);
    int2 source_size = image_size(source);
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
        lines[lc * span + a] = read_image(source, vertical ? make_int2(across, origin + a) : make_int2(origin + a, across));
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
                result = morph_step(result, read_image(source, make_int2(centre.x + j * run.step.x, centre.y + j * run.step.y)), dilate);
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

/* kernel_dilate, kernel_erode and kernel_erode_blend along an axis (step (1, 0) or (0, 1)) with
   a run of VLGR_CONVOLVE2_RUN texels along it per item. */
__kernel void kernel_dilate_runs(__read_only image2d_t source, __write_only image2d_t destination, int size,
    int2 step)
{
    VLGR_SHARED float4 lines[VLGR_LINE_TILE_TEXELS];
    morph_run_write(destination, morph_line_runs(lines, source, destination, size, step.y != 0, true));
}

__kernel void kernel_erode_runs(__read_only image2d_t source, __write_only image2d_t destination, int size,
    int2 step)
{
    VLGR_SHARED float4 lines[VLGR_LINE_TILE_TEXELS];
    morph_run_write(destination, morph_line_runs(lines, source, destination, size, step.y != 0, false));
}

/* The erosion's line pass laid over a base as kernel_blend lays an overlay (no mask): the base
   read as kernel_blend reads it, the eroded colour as the overlay. The destination may be the
   base; each item reads only its own texels of it. */
__kernel void kernel_erode_blend_runs(__read_only image2d_t source, __write_only image2d_t destination, int size,
    int2 step, __read_only image2d_t base, float opacity, int mode, int int_mode)
{
    VLGR_SHARED float4 lines[VLGR_LINE_TILE_TEXELS];
    MorphRun run = morph_line_runs(lines, source, destination, size, step.y != 0, false);
    Texel2d texel;
    texel.size = image_size(destination);
    for (int r = 0; r < run.count; ++r) {
        texel.gid = make_int2(run.first.x + r * run.step.x, run.first.y + r * run.step.y);
        float4 under = blend_read(base, texel, int_mode);
        write_image(destination, texel.gid,
            blend_laid_over(under, morph_run_texel(run, r), mode, make_float4(opacity, opacity, opacity, opacity)));
    }
}
