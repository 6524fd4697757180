/* The CUDA kernel library: the same device files as the OpenCL library, compiled by nvcc into
   one fat binary that the program embeds. The list of files lives once, in the OpenCL main
   file; it is included here after the CUDA portability header, which takes the place of the
   OpenCL one (its include guard is claimed below, so the OpenCL main file's own #include of it
   expands to nothing). A kernel file added to that list is compiled for both backends. */
#include "gpu/kernels/vlgr_device_cuda.h"

#define VLGR_DEVICE_OPENCL_H

#include "framework/shaders/opencl/velgrane_kernels.cl"
