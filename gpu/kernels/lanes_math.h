/* Transcendental functions on sixteen lanes, one texel per lane (a float16 per channel), written
   out because the CPU device runs the library's float16 forms partly one lane at a time. */
#ifndef VLGR_LANES_MATH_H
#define VLGR_LANES_MATH_H

/* e^x per lane, for x <= 0: 2^n e^r with n the nearest integer to x / ln 2 (x at least -126 ln 2),
   r = x - n ln 2 in two parts so it keeps its bits, and the Taylor polynomial of e^r on
   |r| <= ln 2 / 2 (relative error within a few 1e-8). */
VLGR_FUNC float16 lanes_exp(float16 x)
{
    x = max(x, vlgr_splat_float16(-87.33f));
    float16 n = floor(x * 1.44269504f + 0.5f);
    float16 r = (x - n * 0.693145752f) - n * 1.42860677e-6f;
    float16 p = 1.0f + r * (1.0f + r * (0.5f + r * (1.0f / 6.0f + r * (1.0f / 24.0f
        + r * (1.0f / 120.0f + r * (1.0f / 720.0f + r * (1.0f / 5040.0f)))))));
    /* n + 1.5 2^23 holds n in its low mantissa bits; moved into the exponent they scale p. */
    uint16 bits = as_uint16(n + 12582912.0f) - 0x4b400000u;
    return p * as_float16((bits + 127u) << 23);
}

/* 2^r for |r| <= 1/2: a polynomial of degree 6 fitted on that range (within 2e-9). */
VLGR_FUNC float16 lanes_exp2_fraction(float16 r)
{
    return 1.0f + r * (0.6931472067f + r * (0.2402265092f + r * (0.05550327227f
        + r * (0.009618056679f + r * (0.001340042818f + r * 0.000154614447f)))));
}

/* 2^k for whole k from -126 to 127: k + 1.5 2^23 holds k in its low mantissa bits, which moved
   into the exponent give the power. */
VLGR_FUNC float16 lanes_exp2_whole(float16 k)
{
    uint16 bits = as_uint16(k + 12582912.0f) - 0x4b400000u;
    return as_float16((bits + 127u) << 23);
}

/* 2^x for x from -126 to 127.5, where the result is a normal number; outside, no answer. */
VLGR_FUNC float16 lanes_exp2_normal(float16 x)
{
    float16 n = floor(x + 0.5f);
    return lanes_exp2_fraction(x - n) * lanes_exp2_whole(n);
}

/* 2^x per lane for every x: results below 2^-126 are scaled in two steps so they round once into
   the denormals, above 2^128 the result is infinite, and a NaN stays a NaN. */
VLGR_FUNC float16 lanes_exp2(float16 x)
{
#ifndef __CUDACC__
    /* 2^k x step overflows for n = 128 when the unsafe-math options reorder the product. */
#pragma clang fp reassociate(off)
#endif
    float16 y = max(x, vlgr_splat_float16(-150.0f));
    float16 n = floor(y + 0.5f);
    /* 2^n as 2^k times 2^-64 (n below -126) or 2 (n = 128), so that 2^k stays a normal number. */
    float16 tiny = vlgr_splat_float16(-126.0f);
    float16 top = vlgr_splat_float16(127.0f);
    float16 k = vlgr_where_less(n, tiny, n + 64.0f, vlgr_where_less(top, n, n - 1.0f, n));
    float16 step = vlgr_where_less(n, tiny, vlgr_splat_float16(5.42101086e-20f),
        vlgr_where_less(top, n, vlgr_splat_float16(2.0f), vlgr_splat_float16(1.0f)));
    float16 e = lanes_exp2_fraction(y - n) * lanes_exp2_whole(k) * step;
    float16 infinity = as_float16(vlgr_splat_uint16(0x7f800000u));
    return vlgr_where_less_equal(x, vlgr_splat_float16(128.0f), e, x + infinity);
}

/* log2 x for positive finite x, denormals included (scaled by 2^23 first); 0, negatives,
   infinity and NaN give no answer. x = 2^e m with m in [sqrt(1/2), sqrt(2)), and
   log2 m = 2 atanh(s) / ln 2 with s = (m - 1) / (m + 1), |s| < 0.172, as s times a polynomial of
   degree 3 in s^2 fitted on that range (relative error within 1e-9). */
VLGR_FUNC float16 lanes_log2_positive(float16 x)
{
    float16 smallest = vlgr_splat_float16(1.17549435e-38f);
    float16 scaled = vlgr_where_less(x, smallest, x * 8388608.0f, x);
    float16 shift = vlgr_where_less(x, smallest, vlgr_splat_float16(23.0f), vlgr_splat_float16(0.0f));
    /* Adding 1 - sqrt(1/2) to the mantissa moves the exponent's step from m = 2 to m = sqrt(2). */
    uint16 bits = as_uint16(scaled) + (0x3f800000u - 0x3f3504f3u);
    float16 m = as_float16((bits & 0x007fffffu) + 0x3f3504f3u);
    /* The biased exponent below 2^23, read as the low mantissa bits of 2^23. */
    float16 e = as_float16((bits >> 23) | 0x4b000000u) - (8388608.0f + 127.0f) - shift;
    float16 s = (m - 1.0f) / (m + 1.0f);
    float16 u = s * s;
    return e + s * (2.88539008f + u * (0.9617988388f + u * (0.576715186f + u * 0.4317176975f)));
}

/* log2 x per lane for every x: 0 gives -infinity, a negative x NaN, and infinity and NaN give
   themselves. */
VLGR_FUNC float16 lanes_log2(float16 x)
{
    float16 infinity = as_float16(vlgr_splat_uint16(0x7f800000u));
    float16 zero = vlgr_splat_float16(0.0f);
    float16 l = vlgr_where_less(x, infinity, lanes_log2_positive(x), x);
    float16 nan = as_float16(vlgr_splat_uint16(0x7fc00000u));
    return vlgr_where_less_equal(x, zero, vlgr_where_less(x, zero, nan, -infinity), l);
}

#endif
