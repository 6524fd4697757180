/* Enumerations that host and device code share. Kernels receive them as plain ints; the host
   includes this header as C++ so both sides read one definition. */
#ifndef VLGR_SHARED_ENUMS_H
#define VLGR_SHARED_ENUMS_H

/* Filters of the resampling kernels, in the order of their kernel names. */
typedef enum {
    VLGR_Bilinear = 0,
    VLGR_Bicubic = 1,
    VLGR_Smooth_Bicubic = 2,
    VLGR_BoxAverage = 3
} VLGR_InterpolationMode;

/* Taps of the separable convolution that fall outside a line. */
typedef enum {
    VLGR_ADDRESS_CLAMP = 0,
    VLGR_ADDRESS_BORDER = 1,
    VLGR_ADDRESS_WRAP = 2
} VLGR_EdgeMode;

/* Domain a channel is moved into while it is split off an image. */
typedef enum {
    VLGR_log_linear = 0,
    VLGR_pow_linear = 1
} VLGR_TransformType;

typedef enum {
    VLGR_Forward = 0,
    VLGR_Inverse = 1,
    VLGR_None = 2
} VLGR_TransformDirection;

/* How an overlay is combined with its base. */
typedef enum {
    VLGR_Normal = 0,
    VLGR_Luminosity = 1,
    VLGR_Color = 2,
    VLGR_Mix = 3,
    VLGR_Overlay = 4,
    VLGR_Min = 5,
    VLGR_Max = 6,
    VLGR_Add = 7,
    VLGR_Subtract = 8
} VLGR_BlendingMode;

/* Which fitted exposure tables the film print uses. */
typedef enum {
    VLGR_ContrastPrintModel = 100,
    VLGR_NormalPrintModel = 200
} VLGR_PrintExposureModel;

#endif
