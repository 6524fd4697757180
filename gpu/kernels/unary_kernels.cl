/* One axis of the separable convolution over a single-channel float buffer. */
#include "gpu/kernels/shared_enums.h"

/* Where tap position p of a line of n elements reads, or -1 when it contributes nothing.
   Wrap mirrors without repeating the first element and with repeating the last; a tap that a
   mirror still leaves outside the line (kernels longer than the line) is skipped rather than
   read from a neighbouring line. */
VLGR_FUNC int convolve_tap(int p, int n, int address)
{
    if (address == VLGR_ADDRESS_CLAMP) {
        return clamp(p, 0, n - 1);
    }
    if (address == VLGR_ADDRESS_WRAP) {
        if (p < 0) {
            p = -p;
        } else if (p >= n) {
            p = 2 * n - 1 - p;
        }
    }
    return p >= 0 && p < n ? p : -1;
}

VLGR_FUNC float convolve_line(__global const float* source, int first, int stride, int position,
    int n, __global const float* weights, int size, int address)
{
    if (size == 0) {
        return source[first + position * stride];
    }
    int half_size = size / 2;
    float sum = 0.0f;
    for (int k = 0; k < size; ++k) {
        int p = convolve_tap(position + k - half_size, n, address);
        if (p >= 0) {
            sum += weights[k] * source[first + p * stride];
        }
    }
    return sum;
}

__kernel void kernel_convolve_horizontal(__global const float* source, __global float* destination,
    int w, int h, __global const float* weights, int size, int address, int channel_index)
{
    int2 gid = global_id2();
    if (gid.x >= w || gid.y >= h) {
        return;
    }
    destination[gid.y * w + gid.x] =
        convolve_line(source, gid.y * w, 1, gid.x, w, weights, size, address);
}

__kernel void kernel_convolve_vertical(__global const float* source, __global float* destination,
    int w, int h, __global const float* weights, int size, int address, int channel_index)
{
    int2 gid = global_id2();
    if (gid.x >= w || gid.y >= h) {
        return;
    }
    destination[gid.y * w + gid.x] = convolve_line(source, gid.x, w, gid.y, h, weights, size, address);
}
