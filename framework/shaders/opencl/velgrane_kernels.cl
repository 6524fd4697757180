/* The OpenCL kernel library: every device file of the program, each included once, after the
   portability header. It is preprocessed at build time (line markers kept) and embedded in the
   program; kernels are found in it by name at run time.

   To add kernels: write them in a file of gpu/kernels/ or framework/shaders/shared/ (OpenCL C
   spelling, see the portability header for the rules), include the helper headers it uses at
   its top (they have include guards, the portability header is never included there), and
   add one #include line for the file below. */
#include "gpu/kernels/vlgr_device_opencl.h"

#include "gpu/kernels/texel.h"
#include "gpu/kernels/color_basics.h"

#include "gpu/kernels/std_kernels.cl"
#include "gpu/kernels/resample_kernels.cl"
#include "gpu/kernels/resample_filters.cl"
#include "gpu/kernels/flip_kernels.cl"
#include "gpu/kernels/channel_utils.cl"
#include "gpu/kernels/unary_kernels.cl"
#include "gpu/kernels/convolve2_kernels.cl"
#include "gpu/kernels/blend_kernels.cl"
#include "gpu/kernels/morph_kernels.cl"
#include "gpu/kernels/edges_kernels.cl"
#include "gpu/kernels/transformation_kernels.cl"
#include "gpu/kernels/clut_kernels.cl"
#include "gpu/kernels/stream_kernels.cl"
