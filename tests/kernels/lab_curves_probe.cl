/* The Lab conversion's power curves one value per lane: sixteen values of in per work item; out
   holds lab_pow24 of each in its first count values, then lab_cbrt, then both again as the
   four-lane forms take them. */
#include "gpu/kernels/lab_color.h"

__kernel void kernel_probe_lab_curves(__global const float* in, __global float* out, uint count)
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
    float lanes[4][16];
    vlgr_store_float16(lab_pow24(x), lanes[0]);
    vlgr_store_float16(lab_cbrt(x), lanes[1]);
    for (uint q = 0u; q < 4u; ++q) {
        float4 v = make_float4(values[4u * q], values[4u * q + 1u], values[4u * q + 2u], values[4u * q + 3u]);
        float4 p = lab_pow24(v);
        float4 c = lab_cbrt(v);
        lanes[2][4u * q] = p.x;
        lanes[2][4u * q + 1u] = p.y;
        lanes[2][4u * q + 2u] = p.z;
        lanes[2][4u * q + 3u] = p.w;
        lanes[3][4u * q] = c.x;
        lanes[3][4u * q + 1u] = c.y;
        lanes[3][4u * q + 2u] = c.z;
        lanes[3][4u * q + 3u] = c.w;
    }
    for (uint f = 0u; f < 4u; ++f) {
        for (uint k = 0u; k < 16u; ++k) {
            out[f * count + 16u * i + k] = lanes[f][k];
        }
    }
}
