/* The grain benchmark's device code: the generator as the formulas read, and a probe of the
   fast sine and cosine against the exact ones. */
#include "tests/kernels/film_grain_reference.cl"

/* Sine and cosine of every argument in the buffer, exact and as the library computes them fast:
   out[4 i] = sin, out[4 i + 1] = native_sin, out[4 i + 2] = cos, out[4 i + 3] = the native_sin
   a quarter turn on that coord_rot_fast takes for the cosine. */
__kernel void kernel_grain_sine_pair(__global const float* in, __global float* out, uint count)
{
    uint i = (uint)get_global_id(0);
    if (i < count) {
        float x = in[i];
        float2 fast = native_sin(make_float2(x, x + 1.57079637f));
        out[4u * i] = sin(x);
        out[4u * i + 1u] = fast.x;
        out[4u * i + 2u] = cos(x);
        out[4u * i + 3u] = fast.y;
    }
}
