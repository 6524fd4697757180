/* The power curve of a stream space with its linear toe. */
#ifndef VLGR_STREAM_GAMMA_H
#define VLGR_STREAM_GAMMA_H

#include "gpu/kernels/stream_space.h"

/* A value below lin_side_break stays on the straight line and never reaches pow; one equal to the
   break takes the power. */
VLGR_FUNC float stream_gamma_forward(float x, VLGR_GammaParameters p)
{
    return x < p.lin_side_break ? x * p.lin_side_coeff : p.lin_side_slope * pow(x, p.base) - p.lin_side_offset;
}

VLGR_FUNC float stream_gamma_inverse(float x, VLGR_GammaParameters p)
{
    /* Each branch undoes one of forward's, so the pair match where gamma_side_break is forward's
       value at lin_side_break. */
    return x < p.gamma_side_break ? x / p.lin_side_coeff
                                  : pow((x + p.lin_side_offset) / p.lin_side_slope, 1.0f / p.base);
}

/* The fourth component is curved too, alpha or not. */
VLGR_FUNC float4 stream_gamma_forward4(float4 c, VLGR_GammaParameters p)
{
    return make_float4(stream_gamma_forward(c.x, p), stream_gamma_forward(c.y, p), stream_gamma_forward(c.z, p),
        stream_gamma_forward(c.w, p));
}

VLGR_FUNC float4 stream_gamma_inverse4(float4 c, VLGR_GammaParameters p)
{
    return make_float4(stream_gamma_inverse(c.x, p), stream_gamma_inverse(c.y, p), stream_gamma_inverse(c.z, p),
        stream_gamma_inverse(c.w, p));
}

#endif
