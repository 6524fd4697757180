/* The record of one damage patch, passed as bytes in a device buffer: host and device include
   this one definition. Flags are 32-bit on OpenCL and one byte on CUDA; the device aligns
   float2 to 8 bytes, so the CUDA record's 73 bytes of fields are padded to 80 (OpenCL: 88). */
#ifndef VLGR_FILM_DAMAGE_PARAMS_H
#define VLGR_FILM_DAMAGE_PARAMS_H

#if defined(VLGR_DEVICE_OPENCL) || defined(VLGR_DEVICE_CUDA)
typedef float2 VLGR_PatchFloat2;
#else
#include <cstdint>
struct alignas(8) VLGR_PatchFloat2 {
    float x;
    float y;
};
#endif

#define VLGR_PATCH_PARAMS_FIELDS(flag)                                                             \
    VLGR_PatchFloat2 position; /* centre, fractions of the frame width and height */              \
    VLGR_PatchFloat2 scale;                                                                        \
    float viewport_scale; /* extent factor of the bounding box */                                 \
    float angle;          /* radians */                                                            \
    float warp[9];        /* 3 x 3 perspective matrix, row-major */                                \
    float opacity;                                                                                 \
    float chromaticity; /* mix between the neutral and the tinted patch */                        \
    flag flip_vertical;                                                                            \
    flag flip_horizontal;                                                                          \
    flag inverse; /* subtract instead of add */                                                    \
    flag overlay;                                                                                  \
    flag mask_mode;

#if defined(VLGR_DEVICE_OPENCL)
typedef struct PatchParams {
    VLGR_PATCH_PARAMS_FIELDS(uint)
} patch_params_t;
#elif defined(VLGR_DEVICE_CUDA)
typedef struct PatchParams {
    VLGR_PATCH_PARAMS_FIELDS(unsigned char)
} patch_params_t;
static_assert(sizeof(patch_params_t) == 80, "the host uploads the CUDA record as 80 bytes");
#else
/* The host works on the OpenCL form and converts it for CUDA when it uploads. */
typedef struct PatchParams {
    VLGR_PATCH_PARAMS_FIELDS(std::uint32_t)
} patch_params_t;
typedef struct PatchParamsCuda {
    VLGR_PATCH_PARAMS_FIELDS(unsigned char)
} patch_params_cuda_t;
static_assert(sizeof(patch_params_t) == 88, "patch_params_t must have the OpenCL device's layout");
static_assert(sizeof(patch_params_cuda_t) == 80, "patch_params_cuda_t must have the CUDA device's layout");
static_assert(alignof(patch_params_t) == 8 && alignof(patch_params_cuda_t) == 8);
#endif

#endif
