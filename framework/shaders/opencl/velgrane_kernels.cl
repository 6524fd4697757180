/* The OpenCL kernel library: the OpenCL portability header, then the one list of device files.
   It is preprocessed at build time (line markers kept) and embedded in the program; kernels are
   found in it by name at run time. */
#include "gpu/kernels/vlgr_device_opencl.h"

#include "framework/shaders/kernel_library.h"
