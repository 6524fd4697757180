/* Line operators along one axis (step (1, 0) or (0, 1)) over 2 size + 1 taps; the morphology
   kernels run them horizontally, then vertically. */
#include "gpu/kernels/blend_layer.h"
#include "gpu/kernels/half_round.h"
#include "gpu/kernels/line_tile.h"
#include "gpu/kernels/morph_line.h"
#include "gpu/kernels/texel.h"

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

/* The image's own texel; the read clamps at its edge. */
VLGR_FUNC float4 morph_fetch_read(__read_only image2d_t source, int2 at, int2 source_size, float4 args)
{
    (void)source_size;
    (void)args;
    return read_image(source, at);
}

#define VLGR_MORPH_RUNS_NAME morph_line_runs_fetched
#define VLGR_MORPH_FETCH morph_fetch_read
#include "gpu/kernels/morph_line_runs.h"

VLGR_FUNC MorphRun morph_line_runs(__local float4* lines, __read_only image2d_t source,
    __write_only image2d_t destination, int size, bool vertical, bool dilate)
{
    return morph_line_runs_fetched(
        lines, source, image_size(source), destination, size, vertical, dilate, make_float4(0.0f, 0.0f, 0.0f, 0.0f));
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

/* kernel_erode_runs along rows into a half-float texture, then kernel_erode_blend_runs along
   columns, in one launch for a source of the destination's size: each block reads its texels'
   source rows and columns within size once into a shared tile (clamped to the edge as the reads
   clamp; the line's last texel centred one past it as morph_axis_centre puts it), takes the
   minimum along the rows for the tile's rows, rounded to half as that texture stored it, then
   down the columns, and lays it over the base. A block is items.x runs of VLGR_CONVOLVE2_RUN
   texels along a row by items.y rows; the host keeps its tile within VLGR_BLUR_TILE_TEXELS. The
   destination is another texture than the source; each item reads only its own texels of the
   base. */
__kernel void kernel_erode_blend_tile(__read_only image2d_t source, __write_only image2d_t destination, int size,
    __read_only image2d_t base, float opacity, int mode, int int_mode)
{
    VLGR_SHARED float4 tile[VLGR_BLUR_TILE_TEXELS];
    int2 item = local_id2();
    int2 block = local_size2();
    int2 group = group_id2();
    int2 dsize = image_size(destination);
    int width = block.x * VLGR_CONVOLVE2_RUN;
    int x0 = group.x * width;
    int y0 = group.y * block.y;
    int items = block.x * block.y;
    int flat = item.y * block.x + item.x;
    int span = width + 2 * size + 1;
    int rows = block.y + 2 * size + 1;
    __local float4* texels = tile;
    __local float4* eroded = tile + rows * span;
    for (int t = flat; t < rows * span; t += items) {
        texels[t] = read_image(source, make_int2(x0 - size + t % span, y0 - size + t / span));
    }
    block_barrier();
    for (int t = flat; t < rows * width; t += items) {
        int x = x0 + t % width;
        int r = t / width;
        __local const float4* at = texels + r * span + morph_axis_centre(min(x, dsize.x - 1), dsize.x, dsize.x) - x0 + size;
        float4 result = make_float4(1.0f, 1.0f, 1.0f, 1.0f);
        for (int j = -size; j <= size; ++j) {
            result = min(result, at[j]);
        }
        eroded[t] = vlgr_round_to_half4(result);
    }
    block_barrier();
    int y = y0 + item.y;
    if (y >= dsize.y) {
        return;
    }
    Texel2d texel;
    texel.size = dsize;
    int centre = morph_axis_centre(y, dsize.y, dsize.y) - y0 + size;
    for (int r = 0; r < VLGR_CONVOLVE2_RUN; ++r) {
        int column = item.x * VLGR_CONVOLVE2_RUN + r;
        texel.gid = make_int2(x0 + column, y);
        if (texel.gid.x >= dsize.x) {
            break;
        }
        float4 result = make_float4(1.0f, 1.0f, 1.0f, 1.0f);
        for (int j = -size; j <= size; ++j) {
            result = min(result, eroded[(centre + j) * width + column]);
        }
        write_image(destination, texel.gid,
            blend_laid_over(blend_read(base, texel, int_mode), result, mode, make_float4(opacity, opacity, opacity, opacity)));
    }
}
