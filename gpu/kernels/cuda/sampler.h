/* The arithmetic of the OpenCL linear sampler (normalised coordinates, mirrored repeat) for the
   CUDA images whose texture object cannot filter them. Plain C arithmetic, so the host compiles
   it as well and tests it against the sampler's definition. */
#ifndef VLGR_CUDA_SAMPLER_H
#define VLGR_CUDA_SAMPLER_H

#include <math.h>

#ifdef __CUDACC__
#define VLGR_SAMPLER_FUNC static __host__ __device__ __forceinline__
#else
#define VLGR_SAMPLER_FUNC static inline
#endif

VLGR_SAMPLER_FUNC int vlgr_clamp_index(int index, int size)
{
    return index < 0 ? 0 : (index > size - 1 ? size - 1 : index);
}

/* The coordinate s mirrored into [0, 1], then the two taps of a linear read around it, clamped
   into the image, and the weight of the second tap. */
VLGR_SAMPLER_FUNC void vlgr_linear_taps(float s, int size, int* i0, int* i1, float* weight)
{
    float mirrored = fabsf(s - 2.0f * rintf(0.5f * s));
    float u = mirrored * (float)size - 0.5f;
    float base = floorf(u);
    *weight = u - base;
    *i0 = vlgr_clamp_index((int)base, size);
    *i1 = vlgr_clamp_index((int)base + 1, size);
}

#endif
