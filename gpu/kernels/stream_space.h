/* The transfer parameters of a stream space as the stream transform receives them: the host
   passes each record as raw bytes in exactly this layout, and its stream space holds these very
   records (the host includes this header as C++). */
#ifndef VLGR_STREAM_SPACE_H
#define VLGR_STREAM_SPACE_H

typedef struct {
    unsigned int enabled;
    float base;
    float lin_side_break;
    float lin_side_coeff;
    float lin_side_offset;
    float lin_side_slope;
    float gamma_side_break;
} VLGR_GammaParameters;

typedef struct {
    unsigned int enabled;
    float base;
    float log_side_slope;
    float log_side_offset;
    float lin_side_slope;
    float lin_side_offset;
    float lin_side_break;
    float log_side_break;
    float linear_slope;
    float linear_offset;
    float log2_base;
} VLGR_LogParameters;

/* A 4 x 4 matrix in the host's storage order. */
typedef struct {
    float m[16];
} VLGR_Matrix4;

#endif
