/* The record of the film gate assembly, passed as bytes in a device buffer: host and device
   include this one definition. The device aligns float2 to 8 bytes, so the 68 bytes of fields
   are padded to 72; the host record carries the same padding. */
#ifndef VLGR_OVERSCAN_PARAMS_H
#define VLGR_OVERSCAN_PARAMS_H

#if defined(VLGR_DEVICE_OPENCL) || defined(VLGR_DEVICE_CUDA)
typedef float2 VLGR_ParamsFloat2;
#else
struct alignas(8) VLGR_ParamsFloat2 {
    float x;
    float y;
};
#endif

/* Offsets of the four gate pieces; the device reads none of them. */
typedef struct {
    VLGR_ParamsFloat2 l_offset;
    VLGR_ParamsFloat2 r_offset;
    VLGR_ParamsFloat2 t_offset;
    VLGR_ParamsFloat2 b_offset;
} VLGR_OverscanGateParams;

/* The two perforation strips: l_offset.y shifts the left strip by a fraction of the height;
   r_offset.x is the right strip's left edge as a fraction of the width, r_offset.y its shift.
   An opacity of 0 leaves the strip out; exposure in stops applies to the whole gate. */
typedef struct {
    VLGR_ParamsFloat2 l_offset;
    VLGR_ParamsFloat2 r_offset;
    float left_opacity;
    float right_opacity;
    float exposure;
    float pad;
} VLGR_OverscanPerforationParams;

typedef struct OverscanParams {
    VLGR_OverscanGateParams gate;
    VLGR_OverscanPerforationParams perforation;
    float opacity; /* of every piece */
} overscan_params_t;

#if !defined(VLGR_DEVICE_OPENCL) && !defined(VLGR_DEVICE_CUDA)
static_assert(sizeof(overscan_params_t) == 72, "overscan_params_t must have the device's layout");
static_assert(alignof(overscan_params_t) == 8, "overscan_params_t must have the device's alignment");
#endif

#endif
