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

#endif
