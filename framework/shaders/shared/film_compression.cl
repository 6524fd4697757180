/* Highlights of the negative rolled off: a tone curve normalised to a white point, faded in by a
   bell-shaped mask centred on the highlights, keeping the input's saturation or the curve's.
   Sixteen texels of a row run at once, one float16 per channel: the pass is a chain of
   transcendental steps and blends per texel, the same for every texel. */
#include "framework/shaders/shared/texel_lanes.h"
#include "gpu/kernels/lanes_math.h"

VLGR_FUNC float16 film_compression_lum(float16 r, float16 g, float16 b)
{
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

/* The colour moved back into [0, 1] along the line to its own luma, after its luma was set to l
   (the luminosity blend's set_lum and clip_color, lane by lane). */
VLGR_FUNC void film_compression_set_lum(float16* r, float16* g, float16* b, float16 l)
{
    float16 d = l - film_compression_lum(*r, *g, *b);
    float16 cr = *r + d;
    float16 cg = *g + d;
    float16 cb = *b + d;
    float16 y = film_compression_lum(cr, cg, cb);
    float16 n = min(min(cr, cg), cb);
    float16 x = max(max(cr, cg), cb);
    float16 zero = vlgr_splat_float16(0.0f);
    float16 k = y / (y - n);
    cr = vlgr_where_less(n, zero, y + (cr - y) * k, cr);
    cg = vlgr_where_less(n, zero, y + (cg - y) * k, cg);
    cb = vlgr_where_less(n, zero, y + (cb - y) * k, cb);
    float16 one = vlgr_splat_float16(1.0f);
    k = (1.0f - y) / (x - y);
    *r = vlgr_where_less(one, x, y + (cr - y) * k, cr);
    *g = vlgr_where_less(one, x, y + (cg - y) * k, cg);
    *b = vlgr_where_less(one, x, y + (cb - y) * k, cb);
}

__kernel void kernel_velgrane_film_compression(__read_only image2d_t source, __write_only image2d_t destination,
    float highlights_tone, float highlights_threshold, float white_point, float preserve_saturation)
{
    TexelRun run = get_texel_run(destination);
    if (!texel_run_inside(run)) {
        return;
    }
    TexelLanes in = read_texel_lanes(source, run);
    float16 luma = 0.2125f * clamp(1.0f - in.r, 0.0f, 1.0f) + 0.7154f * clamp(1.0f - in.g, 0.0f, 1.0f)
        + 0.0721f * clamp(1.0f - in.b, 0.0f, 1.0f);
    float16 luma2 = 0.2125f * in.r + 0.7154f * in.g + 0.0721f * in.b;
    float th2 = highlights_threshold * highlights_threshold;
    float16 z = (1.0f - 1.5f * luma * luma - (1.6f - th2)) / (0.4f + th2);
    float wp = white_point == 0.0f ? 0.000001f : white_point;
    float e = 3.5f * highlights_tone;
    /* The bell exp(-z^2 / 2), smoothed by the Hermite step over [0, 1]. */
    float16 t = clamp(lanes_exp(-0.5f * z * z), 0.0f, 1.0f);
    float16 opacity = t * t * (3.0f - 2.0f * t);
    /* c^e as 2^(e log2 c) (several times cheaper than the general pow here); a tone of 0 is
       c^0 = 1 for every c, which the logarithm cannot give at 0. */
    float16 hr = in.r;
    float16 hg = in.g;
    float16 hb = in.b;
    if (e != 0.0f) {
        hr = in.r * lanes_exp2(lanes_log2(in.r) * e);
        hg = in.g * lanes_exp2(lanes_log2(in.g) * e);
        hb = in.b * lanes_exp2(lanes_log2(in.b) * e);
    }
    float16 cr = clamp(clamp(hr, 0.0f, 1.0f) / wp, 0.0f, 1.0f);
    float16 cg = clamp(clamp(hg, 0.0f, 1.0f) / wp, 0.0f, 1.0f);
    float16 cb = clamp(clamp(hb, 0.0f, 1.0f) / wp, 0.0f, 1.0f);

    /* Both blends of the opaque curve over the frame at an opacity of luma2, weighed by it. */
    float16 weight = clamp(luma2, 0.0f, 1.0f);
    float16 lr = in.r;
    float16 lg = in.g;
    float16 lb = in.b;
    film_compression_set_lum(&lr, &lg, &lb, film_compression_lum(cr, cg, cb));
    float16 keep = 1.0f - luma2;
    lr = in.r + (in.r * keep + lr * luma2 - in.r) * weight;
    lg = in.g + (in.g * keep + lg * luma2 - in.g) * weight;
    lb = in.b + (in.b * keep + lb * luma2 - in.b) * weight;
    /* Over-compositing; a result without coverage keeps its colour instead of dividing by 0. */
    float16 coverage = luma2 + in.a * keep;
    float16 d = vlgr_where_less(vlgr_splat_float16(0.0f), coverage, coverage, coverage + 1.0f);
    float16 under = in.a * keep;
    float16 nr = in.r + (clamp((cr * luma2 + in.r * under) / d, 0.0f, 1.0f) - in.r) * weight;
    float16 ng = in.g + (clamp((cg * luma2 + in.g * under) / d, 0.0f, 1.0f) - in.g) * weight;
    float16 nb = in.b + (clamp((cb * luma2 + in.b * under) / d, 0.0f, 1.0f) - in.b) * weight;

    float16 mask = clamp(opacity, 0.0f, 1.0f);
    TexelLanes out;
    out.r = mix(in.r, mix(lr, nr, preserve_saturation), mask);
    out.g = mix(in.g, mix(lg, ng, preserve_saturation), mask);
    out.b = mix(in.b, mix(lb, nb, preserve_saturation), mask);
    out.a = vlgr_splat_float16(1.0f);
    write_texel_lanes(destination, run, out);
}
