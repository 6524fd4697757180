/* The lane transcendentals one value per lane: sixteen values of in per work item, out holds
   lanes_exp2 of each in its first count values and lanes_log2 in the next count. */
#include "gpu/kernels/lanes_math.h"

__kernel void kernel_probe_lanes_math(__global const float* in, __global float* out, uint count)
{
    uint i = (uint)get_global_id(0);
    if (16u * i >= count) {
        return;
    }
    float values[16];
    for (uint k = 0u; k < 16u; ++k) {
        values[k] = in[16u * i + k];
    }
    float16 x = vlgr_load_float16(values);
    float exp2s[16];
    float log2s[16];
    vlgr_store_float16(lanes_exp2(x), exp2s);
    vlgr_store_float16(lanes_log2(x), log2s);
    for (uint k = 0u; k < 16u; ++k) {
        out[16u * i + k] = exp2s[k];
        out[count + 16u * i + k] = log2s[k];
    }
}
