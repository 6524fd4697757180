#pragma once

// The CUDA driver entry points of the backend, loaded at run time from libcuda.so.1 so the
// program starts, and lists no device, on a machine without the driver. Only what the backend
// calls is declared here. Without the library (or one of its symbols) every call returns
// not_initialized (symbol_not_found) and touches none of its arguments.

#include <driver_types.h>

#include <cstddef>

namespace velgrane::cuda::driver {

// Driver result codes; the driver names them (error_name).
enum Result : int {
    success = 0,
    not_initialized = 3,
    symbol_not_found = 302,
};

using CUdevice = int;
struct OpaqueContext;
using CUcontext = OpaqueContext*;
struct OpaqueModule;
using CUmodule = OpaqueModule*;
struct OpaqueFunction;
using CUfunction = OpaqueFunction*;
// The runtime's stream handle is the driver's: the two APIs share their streams.
using CUstream = cudaStream_t;
// Likewise events.
using CUevent = cudaEvent_t;
// cuEventCreate's flag of an event that records no time, the cheapest kind.
inline constexpr unsigned int event_disable_timing = 0x2;

// True when libcuda.so.1 was found and initialised.
bool loaded();

// The driver's name of a result, or nothing without the driver.
const char* error_name(Result result);

Result cuDeviceGet(CUdevice* device, int ordinal);
// Makes the new context current on the calling thread.
Result cuCtxCreate(CUcontext* context, unsigned int flags, CUdevice device);
Result cuCtxDestroy(CUcontext context);
Result cuCtxPushCurrent(CUcontext context);
Result cuCtxPopCurrent(CUcontext* context);
Result cuCtxGetDevice(CUdevice* device);
Result cuStreamGetCtx(CUstream stream, CUcontext* context);
Result cuStreamDestroy(CUstream stream);
Result cuEventCreate(CUevent* event, unsigned int flags);
Result cuEventRecord(CUevent event, CUstream stream);
Result cuEventDestroy(CUevent event);
Result cuStreamWaitEvent(CUstream stream, CUevent event, unsigned int flags);
Result cuModuleLoadData(CUmodule* module, const void* image);
Result cuModuleLoad(CUmodule* module, const char* path);
Result cuModuleGetFunction(CUfunction* function, CUmodule module, const char* name);
Result cuLaunchKernel(CUfunction function, unsigned int grid_x, unsigned int grid_y,
    unsigned int grid_z, unsigned int block_x, unsigned int block_y, unsigned int block_z,
    unsigned int shared_bytes, CUstream stream, void** parameters, void** extra);
// Offset and size of a kernel parameter; an error past the last one. Drivers before 12.4 lack
// it (symbol_not_found).
Result cuFuncGetParamInfo(CUfunction function, std::size_t index, std::size_t* offset, std::size_t* size);

} // namespace velgrane::cuda::driver
