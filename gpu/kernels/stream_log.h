/* The log curve of a stream space with its linear toe: forward decodes log values to linear,
   inverse encodes linear values. */
#ifndef VLGR_STREAM_LOG_H
#define VLGR_STREAM_LOG_H

#include "gpu/kernels/stream_space.h"

/* The smallest normal float: the log of anything at or below zero stays finite. */
#define VLGR_STREAM_LOG_FLOOR 1.17549435e-38f

VLGR_FUNC float stream_log_forward(float x, VLGR_LogParameters p)
{
    if (x < p.log_side_break) {
        return (x - p.linear_offset) / p.linear_slope;
    }
    float y = exp2((x - p.log_side_offset) * p.log2_base / p.log_side_slope);
    return (y - p.lin_side_offset) / p.lin_side_slope;
}

VLGR_FUNC float stream_log_inverse(float x, VLGR_LogParameters p)
{
    if (x < p.lin_side_break) {
        return p.linear_slope * x + p.linear_offset;
    }
    float y = max(VLGR_STREAM_LOG_FLOOR, x * p.lin_side_slope + p.lin_side_offset);
    return log2(y) * p.log_side_slope / p.log2_base + p.log_side_offset;
}

VLGR_FUNC float4 stream_log_forward4(float4 c, VLGR_LogParameters p)
{
    return make_float4(stream_log_forward(c.x, p), stream_log_forward(c.y, p), stream_log_forward(c.z, p),
        stream_log_forward(c.w, p));
}

VLGR_FUNC float4 stream_log_inverse4(float4 c, VLGR_LogParameters p)
{
    return make_float4(stream_log_inverse(c.x, p), stream_log_inverse(c.y, p), stream_log_inverse(c.z, p),
        stream_log_inverse(c.w, p));
}

#endif
