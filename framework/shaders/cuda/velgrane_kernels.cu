/* The CUDA kernel library: the CUDA portability header, then the same list of device files as
   the OpenCL library, compiled by nvcc into one fat binary that the program embeds. */
#include "gpu/kernels/vlgr_device_cuda.h"

#include "framework/shaders/kernel_library.h"
