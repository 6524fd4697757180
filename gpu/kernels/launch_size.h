/* The extent of a kernel's work and its launch geometry as a kernel receives them, with 32-bit
   fields. The host includes this header as C++ and fills the records from its own 64-bit ones
   (gpu/command_encoder.h). */
#ifndef VLGR_LAUNCH_SIZE_H
#define VLGR_LAUNCH_SIZE_H

typedef struct {
    unsigned int width;
    unsigned int height;
    unsigned int depth;
} VLGR_Size;

typedef struct {
    VLGR_Size grid;
    VLGR_Size block;
    unsigned int threads_in_grid;
} VLGR_ComputeSize;

#endif
