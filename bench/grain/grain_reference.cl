/* The grain benchmark's device code: the generator as the formulas read, and a probe of the
   fast sine and cosine against the exact ones. */
#include "tests/kernels/film_grain_reference.cl"

/* Sine and cosine of every argument in the buffer, exact and as the library computes them fast,
   sixteen lanes at once as the generator does: out[4 i] = sin, out[4 i + 1] = native_sin,
   out[4 i + 2] = cos, out[4 i + 3] = the native_sin a quarter turn on that coord_rot_texels
   takes for the cosine. count is a multiple of 16. */
__kernel void kernel_grain_sine_pair(__global const float* in, __global float* out, uint count)
{
    uint first = (uint)get_global_id(0) * 16u;
    if (first + 16u > count) {
        return;
    }
    float arguments[16];
    for (uint i = 0; i < 16u; ++i) {
        arguments[i] = in[first + i];
    }
    float16 x = vlgr_load_float16(arguments);
    float lanes[4][16];
    vstore16(sin(x), 0, lanes[0]);
    vstore16(native_sin(x), 0, lanes[1]);
    vstore16(cos(x), 0, lanes[2]);
    vstore16(native_sin(x + 1.57079637f), 0, lanes[3]);
    for (uint i = 0; i < 16u; ++i) {
        for (uint k = 0; k < 4u; ++k) {
            out[4u * (first + i) + k] = lanes[k][i];
        }
    }
}
