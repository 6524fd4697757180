#pragma once

// One place for the OpenCL headers: the queue and image calls of OpenCL 1.2 are what every
// OpenCL 2.0 platform still offers.
#ifndef CL_USE_DEPRECATED_OPENCL_1_2_APIS
#define CL_USE_DEPRECATED_OPENCL_1_2_APIS
#endif
#include <CL/cl.h>
