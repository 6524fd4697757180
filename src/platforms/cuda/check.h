#pragma once

// The one check every CUDA runtime and driver call goes through.

#include "src/platforms/cuda/driver_api.h"

#include <driver_types.h>

#include <string>

namespace velgrane::cuda {

// "CUDA error at " file ":" line " " code "(" name "), kernel: " kernel "; : " call. Runtime
// results are named by the runtime, driver results by the driver; a driver result without a
// loaded driver is named "CUDA driver not loaded".
std::string cuda_error_text(cudaError_t result, const char* call, const char* file, int line,
    const std::string& kernel);
std::string cuda_error_text(driver::Result result, const char* call, const char* file, int line,
    const std::string& kernel);

// Returns when result is 0; otherwise throws std::runtime_error with cuda_error_text. call is the
// text of the call made, kernel the name of the calling kernel (empty for calls of no kernel).
void check_cuda(cudaError_t result, const char* call, const char* file, int line, const std::string& kernel);
void check_cuda(driver::Result result, const char* call, const char* file, int line,
    const std::string& kernel);

} // namespace velgrane::cuda

// The calling code's file and line go into the text.
#define VLGR_CHECK_CUDA(result, call, kernel) \
    ::velgrane::cuda::check_cuda((result), (call), __FILE__, __LINE__, (kernel))
#define VLGR_CUDA_ERROR_TEXT(result, call, kernel) \
    ::velgrane::cuda::cuda_error_text((result), (call), __FILE__, __LINE__, (kernel))
