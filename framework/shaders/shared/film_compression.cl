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
    float16 z = (1.0f - 1.5f * luma * luma - (1.6f - th2)) * (1.0f / (0.4f + th2));
    float wp = white_point == 0.0f ? 0.000001f : white_point;
    float e = 3.5f * highlights_tone;
    /* The bell exp(-z^2 / 2), smoothed by the Hermite step over [0, 1]. */
    float16 t = clamp(lanes_exp(-0.5f * z * z), 0.0f, 1.0f);
    float16 opacity = t * t * (3.0f - 2.0f * t);
    /* The curve c^(1 + e) clamped to [0, 1], as 2^((1 + e) log2 c) with the exponent clamped to
       [-126, 0]: c at or above 1 gives 1 whatever the sign of 1 + e, c at or below 0 gives 0. A
       tone of 0 is c itself, which the logarithm cannot give at 0. */
    float16 hr = clamp(in.r, 0.0f, 1.0f);
    float16 hg = clamp(in.g, 0.0f, 1.0f);
    float16 hb = clamp(in.b, 0.0f, 1.0f);
    if (e != 0.0f) {
        float p = 1.0f + e;
        float16 zero = vlgr_splat_float16(0.0f);
        hr = vlgr_where_less_equal(in.r, zero, zero, lanes_exp2_normal(clamp(lanes_log2_positive(in.r) * p, -126.0f, 0.0f)));
        hg = vlgr_where_less_equal(in.g, zero, zero, lanes_exp2_normal(clamp(lanes_log2_positive(in.g) * p, -126.0f, 0.0f)));
        hb = vlgr_where_less_equal(in.b, zero, zero, lanes_exp2_normal(clamp(lanes_log2_positive(in.b) * p, -126.0f, 0.0f)));
    }
    float scale = 1.0f / wp;
    float16 cr = clamp(hr * scale, 0.0f, 1.0f);
    float16 cg = clamp(hg * scale, 0.0f, 1.0f);
    float16 cb = clamp(hb * scale, 0.0f, 1.0f);

    /* Both blends of the opaque curve over the frame at an opacity of luma2, weighed by it, then
       mixed by the saturation choice and the mask: in + (L - in) a + (N - in) b. */
    float16 weight = clamp(luma2, 0.0f, 1.0f);
    float16 lr = in.r;
    float16 lg = in.g;
    float16 lb = in.b;
    film_compression_set_lum(&lr, &lg, &lb, film_compression_lum(cr, cg, cb));
    /* Over-compositing; a result without coverage keeps its colour instead of dividing by 0. */
    float16 keep = 1.0f - luma2;
    float16 coverage = luma2 + in.a * keep;
    float16 d = vlgr_where_less(vlgr_splat_float16(0.0f), coverage, coverage, coverage + 1.0f);
    float16 under = in.a * keep;
    float16 reciprocal = 1.0f / d;
    float16 nr = clamp((cr * luma2 + in.r * under) * reciprocal, 0.0f, 1.0f);
    float16 ng = clamp((cg * luma2 + in.g * under) * reciprocal, 0.0f, 1.0f);
    float16 nb = clamp((cb * luma2 + in.b * under) * reciprocal, 0.0f, 1.0f);

    float16 mask = clamp(opacity, 0.0f, 1.0f);
    float16 a = mask * ((1.0f - preserve_saturation) * luma2 * weight);
    float16 b = mask * (preserve_saturation * weight);
    TexelLanes out;
    out.r = in.r + (lr - in.r) * a + (nr - in.r) * b;
    out.g = in.g + (lg - in.g) * a + (ng - in.g) * b;
    out.b = in.b + (lb - in.b) * a + (nb - in.b) * b;
    out.a = vlgr_splat_float16(1.0f);
    write_texel_lanes(destination, run, out);
}
