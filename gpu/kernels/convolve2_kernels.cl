/* One axis of the fast blur: pairs of taps folded into bilinear reads, symmetric about the
   texel. The input is read at the output's own texel coordinates. */
#include "gpu/kernels/line_tile.h"
#include "gpu/kernels/texel.h"

/* A tap coordinate beyond the image folds onto the texel itself, so a flat image stays flat
   up to its border. */
VLGR_FUNC float convolve2_coordinate(float c, int own, int size)
{
    return c < 0.0f || c > (float)(size - 1) ? (float)own : c;
}

/* The pass of one texel read straight from the image, for any direction. */
VLGR_FUNC float4 convolve2_direct(__read_only image2d_t source, Texel2d texel, __global const float* weights,
    __global const float* offsets, int samples, float2 direction)
{
    float4 result = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    float x = (float)texel.gid.x;
    float y = (float)texel.gid.y;
    for (int i = 0; i < samples; ++i) {
        float dx = direction.x * offsets[i];
        float dy = direction.y * offsets[i];
        float4 first = tex2D_bilinear(source,
            convolve2_coordinate(x + dx, texel.gid.x, texel.size.x),
            convolve2_coordinate(y + dy, texel.gid.y, texel.size.y));
        float4 second = tex2D_bilinear(source,
            convolve2_coordinate(x - dx, texel.gid.x, texel.size.x),
            convolve2_coordinate(y - dy, texel.gid.y, texel.size.y));
        result += (first + second) * weights[i];
    }
    return result;
}

/* The bilinear read at coordinate c along a line already blended across the axis; origin is
   the coordinate of line[0]. */
VLGR_FUNC float4 convolve2_line_tap(__local const float4* line, int origin, float c)
{
    float p = c - 0.1f;
    float fi = floor(p);
    int i = (int)fi - origin;
    return mix(line[i], line[i + 1], p - fi);
}

/* What a pair's bilinear read at relative position p (the -0.1 shift included) gives the texel
   k texels away. */
VLGR_FUNC float convolve2_spread(float p, int k, float weight)
{
    float fi = floor(p);
    int i = (int)fi;
    float f = p - fi;
    return i == k ? weight * (1.0f - f) : (i + 1 == k ? weight * f : 0.0f);
}

/* Along an axis the image is read once per block into a shared tile: the block's lines and the
   one before them across the axis, reach + 2 texels beyond the block on either side (reads
   clamped to the edge as the bilinear filter's are), then blended across the axis at the
   fraction the filter gives each line. A texel whose taps all fall inside the image sums the
   pairs unfolded into one weight per tile texel; near the border the taps fold as ever. Other
   directions, and blocks whose tile would not fit, read the image per tap. */
__kernel void kernel_convolve2_line(__read_only image2d_t source, __write_only image2d_t destination,
    __global const float* weights, __global const float* offsets, int samples, float2 direction)
{
    VLGR_SHARED float4 lines[VLGR_LINE_TILE_TEXELS];
    VLGR_SHARED float4 blended[VLGR_LINE_TILE_TEXELS];
    VLGR_SHARED float taps[VLGR_CONVOLVE2_TAPS];
    Texel2d texel = get_texel2d(destination);
    bool vertical = direction.x == 0.0f && direction.y == 1.0f;
    bool horizontal = direction.x == 1.0f && direction.y == 0.0f;
    float reach_f = 0.0f;
    for (int i = 0; i < samples; ++i) {
        reach_f = fmax(reach_f, fabs(offsets[i]));
    }
    int2 block = local_size2();
    int along_items = vertical ? block.y : block.x;
    int across_items = vertical ? block.x : block.y;
    int reach = 0;
    int span = 0;
    int first = 0;
    int count = 0;
    bool tiled = (vertical || horizontal) && reach_f <= (float)VLGR_CONVOLVE2_TAPS;
    if (tiled) {
        reach = (int)ceil(reach_f);
        span = along_items + 2 * reach + 4;
        first = (int)floor(-reach_f - 0.1f);
        count = (int)floor(reach_f - 0.1f) + 2 - first;
        tiled = (across_items + 1) * span <= VLGR_LINE_TILE_TEXELS && count <= VLGR_CONVOLVE2_TAPS;
    }
    /* Every item passes both barriers, tiled or not: a return before them is not safe on
       every runtime even when the whole block takes it. */
    if (!tiled) {
        span = 0;
        count = 0;
    }
    int2 item = local_id2();
    int2 group = group_id2();
    int la = vertical ? item.y : item.x;
    int lc = vertical ? item.x : item.y;
    int a0 = vertical ? group.y * block.y : group.x * block.x;
    int c0 = vertical ? group.x * block.x : group.y * block.y;
    int origin = a0 - reach - 2;
    for (int c = lc; c <= across_items; c += across_items) {
        for (int a = la; a < span; a += along_items) {
            int2 at = vertical ? make_int2(c0 - 1 + c, origin + a) : make_int2(origin + a, c0 - 1 + c);
            lines[c * span + a] = read_image(source, at);
        }
    }
    for (int k = lc * along_items + la; k < count; k += along_items * across_items) {
        float w = 0.0f;
        for (int i = 0; i < samples; ++i) {
            w += convolve2_spread(offsets[i] - 0.1f, first + k, weights[i])
                + convolve2_spread(-offsets[i] - 0.1f, first + k, weights[i]);
        }
        taps[k] = w;
    }
    block_barrier();
    /* (c - 0.1) floors to c - 1 at every coordinate an image has: line lc and the next. */
    float pc = (float)(c0 + lc) - 0.1f;
    float fc = pc - floor(pc);
    for (int a = la; a < span; a += along_items) {
        blended[lc * span + a] = mix(lines[lc * span + a], lines[(lc + 1) * span + a], fc);
    }
    block_barrier();
    if (!get_texel_boundary(texel)) {
        return;
    }
    if (!tiled) {
        write_image(destination, texel.gid, convolve2_direct(source, texel, weights, offsets, samples, direction));
        return;
    }
    __local const float4* line = blended + lc * span;
    int own = vertical ? texel.gid.y : texel.gid.x;
    int size = vertical ? texel.size.y : texel.size.x;
    float x = (float)own;
    float4 result = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    if (x - reach_f >= 0.0f && x + reach_f <= (float)(size - 1)) {
        __local const float4* at = line + (own - origin) + first;
        for (int k = 0; k < count; ++k) {
            result += at[k] * taps[k];
        }
    } else {
        for (int i = 0; i < samples; ++i) {
            result += (convolve2_line_tap(line, origin, convolve2_coordinate(x + offsets[i], own, size))
                + convolve2_line_tap(line, origin, convolve2_coordinate(x - offsets[i], own, size)))
                * weights[i];
        }
    }
    write_image(destination, texel.gid, result);
}
