/*
 * Resolves the CUDA driver's entry points with dlopen and dlsym and forwards the public wrappers
 * to them. The first use of api() builds a table of function pointers, which stays unchanged for
 * the rest of the process. A wrapper hands its pointer and arguments to call(), which turns a
 * missing driver or symbol into a result code where a direct call would jump through null.
 * error_name() does not use that guard, so it can still name a result when the library loaded but
 * its initialisation failed.
 */
#include "src/platforms/cuda/driver_api.h"

#include <dlfcn.h>

namespace velgrane::cuda::driver {

namespace {

// The versioned names are the driver's stable ABI entries of each call.
struct Api {
    // Stays open until the process ends, because the pointers below lead into it.
    void* library = nullptr;
    // True only when cuInit was found and returned success; a library that opened but failed to
    // initialise leaves it false.
    bool initialised = false;
    Result (*init)(unsigned int) = nullptr;
    Result (*get_error_name)(Result, const char**) = nullptr;
    Result (*device_get)(CUdevice*, int) = nullptr;
    Result (*ctx_create)(CUcontext*, unsigned int, CUdevice) = nullptr;
    Result (*ctx_destroy)(CUcontext) = nullptr;
    Result (*ctx_push)(CUcontext) = nullptr;
    Result (*ctx_pop)(CUcontext*) = nullptr;
    Result (*ctx_get_device)(CUdevice*) = nullptr;
    Result (*stream_get_ctx)(CUstream, CUcontext*) = nullptr;
    Result (*stream_destroy)(CUstream) = nullptr;
    Result (*event_create)(CUevent*, unsigned int) = nullptr;
    Result (*event_record)(CUevent, CUstream) = nullptr;
    Result (*event_destroy)(CUevent) = nullptr;
    Result (*stream_wait_event)(CUstream, CUevent, unsigned int) = nullptr;
    Result (*module_load_data)(CUmodule*, const void*) = nullptr;
    Result (*module_load)(CUmodule*, const char*) = nullptr;
    Result (*module_get_function)(CUfunction*, CUmodule, const char*) = nullptr;
    Result (*launch_kernel)(CUfunction, unsigned int, unsigned int, unsigned int, unsigned int,
        unsigned int, unsigned int, unsigned int, CUstream, void**, void**) = nullptr;
    Result (*func_get_param_info)(CUfunction, std::size_t, std::size_t*, std::size_t*) = nullptr;
};

// A symbol the library lacks leaves the pointer null and loading goes on, so only the calls that
// need it fail later. The cast checks nothing: the signature declared for the table field must
// match the driver's entry.
template <typename Pointer>
void bind(void* library, Pointer& pointer, const char* name)
{
    pointer = reinterpret_cast<Pointer>(dlsym(library, name));
}

// The static is initialised once even when several threads arrive together, so cuInit runs a
// single time and later readers need no lock.
const Api& api()
{
    static const Api loaded_api = [] {
        Api a;
        a.library = dlopen("libcuda.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!a.library) {
            // The table goes back with null pointers and initialised false, which call() answers
            // with not_initialized.
            return a;
        }
        bind(a.library, a.init, "cuInit");
        bind(a.library, a.get_error_name, "cuGetErrorName");
        bind(a.library, a.device_get, "cuDeviceGet");
        bind(a.library, a.ctx_create, "cuCtxCreate_v2");
        bind(a.library, a.ctx_destroy, "cuCtxDestroy_v2");
        bind(a.library, a.ctx_push, "cuCtxPushCurrent_v2");
        bind(a.library, a.ctx_pop, "cuCtxPopCurrent_v2");
        bind(a.library, a.ctx_get_device, "cuCtxGetDevice");
        bind(a.library, a.stream_get_ctx, "cuStreamGetCtx");
        bind(a.library, a.stream_destroy, "cuStreamDestroy_v2");
        bind(a.library, a.event_create, "cuEventCreate");
        bind(a.library, a.event_record, "cuEventRecord");
        bind(a.library, a.event_destroy, "cuEventDestroy_v2");
        bind(a.library, a.stream_wait_event, "cuStreamWaitEvent");
        bind(a.library, a.module_load_data, "cuModuleLoadData");
        bind(a.library, a.module_load, "cuModuleLoad");
        bind(a.library, a.module_get_function, "cuModuleGetFunction");
        bind(a.library, a.launch_kernel, "cuLaunchKernel");
        bind(a.library, a.func_get_param_info, "cuFuncGetParamInfo");
        // The driver requires cuInit before its other calls, so its result decides whether the
        // table counts as usable. The null test comes first for a library without that symbol.
        a.initialised = a.init && a.init(0) == success;
        return a;
    }();
    return loaded_api;
}

// The driver test precedes the symbol test: without the library the pointers are null too, and the
// caller should see not_initialized (3), not symbol_not_found (302). Output pointers are passed on
// as they are, so both early returns leave their targets unwritten.
template <typename Function, typename... Arguments>
Result call(Function function, Arguments... arguments)
{
    if (!api().initialised) {
        return not_initialized;
    }
    if (!function) {
        return symbol_not_found;
    }
    return function(arguments...);
}

} // namespace

bool loaded() { return api().initialised; }

// Also gives null when the driver does not know the result, so callers need a fallback text.
const char* error_name(Result result)
{
    const char* name = nullptr;
    if (!api().get_error_name || api().get_error_name(result, &name) != success) {
        return nullptr;
    }
    return name;
}

Result cuDeviceGet(CUdevice* device, int ordinal) { return call(api().device_get, device, ordinal); }
Result cuCtxCreate(CUcontext* context, unsigned int flags, CUdevice device)
{
    return call(api().ctx_create, context, flags, device);
}
Result cuCtxDestroy(CUcontext context) { return call(api().ctx_destroy, context); }
Result cuCtxPushCurrent(CUcontext context) { return call(api().ctx_push, context); }
Result cuCtxPopCurrent(CUcontext* context) { return call(api().ctx_pop, context); }
Result cuCtxGetDevice(CUdevice* device) { return call(api().ctx_get_device, device); }
Result cuStreamGetCtx(CUstream stream, CUcontext* context)
{
    return call(api().stream_get_ctx, stream, context);
}
Result cuStreamDestroy(CUstream stream) { return call(api().stream_destroy, stream); }
Result cuEventCreate(CUevent* event, unsigned int flags) { return call(api().event_create, event, flags); }
Result cuEventRecord(CUevent event, CUstream stream) { return call(api().event_record, event, stream); }
Result cuEventDestroy(CUevent event) { return call(api().event_destroy, event); }
Result cuStreamWaitEvent(CUstream stream, CUevent event, unsigned int flags)
{
    return call(api().stream_wait_event, stream, event, flags);
}
Result cuModuleLoadData(CUmodule* module, const void* image)
{
    return call(api().module_load_data, module, image);
}
Result cuModuleLoad(CUmodule* module, const char* path) { return call(api().module_load, module, path); }
Result cuModuleGetFunction(CUfunction* function, CUmodule module, const char* name)
{
    return call(api().module_get_function, function, module, name);
}
Result cuLaunchKernel(CUfunction function, unsigned int grid_x, unsigned int grid_y,
    unsigned int grid_z, unsigned int block_x, unsigned int block_y, unsigned int block_z,
    unsigned int shared_bytes, CUstream stream, void** parameters, void** extra)
{
    return call(api().launch_kernel, function, grid_x, grid_y, grid_z, block_x, block_y, block_z,
        shared_bytes, stream, parameters, extra);
}
Result cuFuncGetParamInfo(CUfunction function, std::size_t index, std::size_t* offset, std::size_t* size)
{
    return call(api().func_get_param_info, function, index, offset, size);
}

} // namespace velgrane::cuda::driver
