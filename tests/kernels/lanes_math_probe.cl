/* The lane transcendentals one value per lane: sixteen values of in per work item; out holds
   lanes_exp2 of each in its first count values, then lanes_log2, lanes_exp2_normal and
   lanes_log2_positive, count values each. */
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
    float16 results[4] = {lanes_exp2(x), lanes_log2(x), lanes_exp2_normal(x), lanes_log2_positive(x)};
    for (uint f = 0u; f < 4u; ++f) {
        float lanes[16];
        vlgr_store_float16(results[f], lanes);
        for (uint k = 0u; k < 16u; ++k) {
            out[f * count + 16u * i + k] = lanes[k];
        }
    }
}
