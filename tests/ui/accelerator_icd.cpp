// An OpenCL platform with one accelerator and nothing else, loaded by the ICD loader from a
// vendor file of the test: PoCL offers no accelerator. It answers what enumeration and the
// device cache ask (platform and device queries, a context, command queues); anything else is
// refused.

#include <CL/cl_icd.h>

#include <cstring>
#include <string>

// The ICD loader finds the function table by reading the first field of whatever handle it is
// given, so dispatch has to stay the first member here and in the three structs below.
struct _cl_platform_id {
    cl_icd_dispatch* dispatch;
};
struct _cl_device_id {
    cl_icd_dispatch* dispatch;
};
struct _cl_context {
    cl_icd_dispatch* dispatch;
};
struct _cl_command_queue {
    cl_icd_dispatch* dispatch;
};

namespace {

// One table serves all handles. It starts zeroed and get_platform_ids fills it; platform and
// device keep its address, so they see entries that are set after their own construction.
cl_icd_dispatch table{};
_cl_platform_id platform{&table};
_cl_device_id device{&table};

// Follows the OpenCL query convention: a caller may pass a null out to learn the size, then call
// again with a buffer. The size is reported even when the buffer proves too small, and nothing is
// copied in that case.
template <typename T>
cl_int answer(const T& value, size_t size, void* out, size_t* size_out)
{
    if (size_out != nullptr) {
        *size_out = sizeof(T);
    }
    if (out != nullptr) {
        if (size < sizeof(T)) {
            return CL_INVALID_VALUE;
        }
        std::memcpy(out, &value, sizeof(T));
    }
    return CL_SUCCESS;
}

// The reported size counts the terminating null, as OpenCL string queries require: "cl_khr_icd"
// has 10 characters and needs 11 bytes.
cl_int answer_text(const std::string& text, size_t size, void* out, size_t* size_out)
{
    if (size_out != nullptr) {
        *size_out = text.size() + 1;
    }
    if (out != nullptr) {
        if (size < text.size() + 1) {
            return CL_INVALID_VALUE;
        }
        std::memcpy(out, text.c_str(), text.size() + 1);
    }
    return CL_SUCCESS;
}

// Can be reached by name through clGetExtensionFunctionAddress before a platform has been listed,
// so it must not rely on the table being filled.
CL_API_ENTRY cl_int CL_API_CALL get_platform_info(cl_platform_id, cl_platform_info what, size_t size, void* out, size_t* size_out)
{
    switch (what) {
    case CL_PLATFORM_PROFILE:
        return answer_text("FULL_PROFILE", size, out, size_out);
    case CL_PLATFORM_VERSION:
        return answer_text("OpenCL 2.0 accelerator stand-in", size, out, size_out);
    case CL_PLATFORM_NAME:
        return answer_text("Accelerator Stand-in", size, out, size_out);
    case CL_PLATFORM_VENDOR:
        return answer_text("Velgrane Test", size, out, size_out);
    case CL_PLATFORM_EXTENSIONS:
        return answer_text("cl_khr_icd", size, out, size_out);
    case CL_PLATFORM_ICD_SUFFIX_KHR:
        return answer_text("VTA", size, out, size_out);
    default:
        return CL_INVALID_VALUE;
    }
}

CL_API_ENTRY cl_int CL_API_CALL get_device_ids(cl_platform_id, cl_device_type type, cl_uint entries, cl_device_id* devices, cl_uint* count)
{
    // type is a bit mask. CL_DEVICE_TYPE_ALL contains both bits and matches, while a request for
    // GPUs or CPUs alone ends in CL_DEVICE_NOT_FOUND.
    if ((type & (CL_DEVICE_TYPE_ACCELERATOR | CL_DEVICE_TYPE_DEFAULT)) == 0) {
        return CL_DEVICE_NOT_FOUND;
    }
    if (count != nullptr) {
        *count = 1;
    }
    // A count-only call passes no array, and a caller with an array may leave count null, so the
    // two outputs are handled independently.
    if (devices != nullptr && entries > 0) {
        devices[0] = &device;
    }
    return CL_SUCCESS;
}

CL_API_ENTRY cl_int CL_API_CALL get_device_info(cl_device_id, cl_device_info what, size_t size, void* out, size_t* size_out)
{
    switch (what) {
    case CL_DEVICE_TYPE:
        // The explicit template argument sets the size of the answer. Deduced from the macro it
        // would be that of a plain integer constant, not the 8 bytes of cl_device_type.
        return answer<cl_device_type>(CL_DEVICE_TYPE_ACCELERATOR, size, out, size_out);
    case CL_DEVICE_GLOBAL_MEM_SIZE:
    case CL_DEVICE_MAX_MEM_ALLOC_SIZE:
        // 1 << 30 bytes is 1 GiB, given both as the total memory and as the largest single
        // allocation.
        return answer<cl_ulong>(1ull << 30, size, out, size_out);
    case CL_DEVICE_GLOBAL_MEM_CACHE_SIZE:
    case CL_DEVICE_LOCAL_MEM_SIZE:
        return answer<cl_ulong>(1u << 16, size, out, size_out);
    case CL_DEVICE_MAX_COMPUTE_UNITS:
    case CL_DEVICE_PREFERRED_VECTOR_WIDTH_INT:
        return answer<cl_uint>(1, size, out, size_out);
    case CL_DEVICE_MAX_CLOCK_FREQUENCY:
        return answer<cl_uint>(100, size, out, size_out);
    case CL_DEVICE_GLOBAL_MEM_CACHELINE_SIZE:
        return answer<cl_uint>(64, size, out, size_out);
    case CL_DEVICE_MAX_WORK_GROUP_SIZE:
        return answer<size_t>(256, size, out, size_out);
    case CL_DEVICE_NAME:
        return answer_text("Test Accelerator", size, out, size_out);
    case CL_DEVICE_VENDOR:
        return answer_text("Velgrane Test", size, out, size_out);
    case CL_DEVICE_PLATFORM:
        // The handle itself is the value copied out, and it is the same one get_platform_ids hands
        // out, so a caller can match the device to its platform.
        return answer<cl_platform_id>(&platform, size, out, size_out);
    default:
        return CL_INVALID_VALUE;
    }
}

// The arguments are ignored and creation reports success. The caller owns the new object and gives
// it back through release_context.
CL_API_ENTRY cl_context CL_API_CALL create_context(const cl_context_properties*, cl_uint, const cl_device_id*,
    void(CL_CALLBACK*)(const char*, const void*, size_t, void*), void*, cl_int* code)
{
    if (code != nullptr) {
        *code = CL_SUCCESS;
    }
    return new _cl_context{&table};
}

// No reference count is kept: the first release deletes the object, so each create pairs with
// exactly one release.
CL_API_ENTRY cl_int CL_API_CALL release_context(cl_context context)
{
    delete context;
    return CL_SUCCESS;
}

// The queue keeps no link to its context, so the two can be released in either order.
CL_API_ENTRY cl_command_queue CL_API_CALL create_queue(cl_context, cl_device_id, cl_command_queue_properties, cl_int* code)
{
    if (code != nullptr) {
        *code = CL_SUCCESS;
    }
    return new _cl_command_queue{&table};
}

CL_API_ENTRY cl_int CL_API_CALL release_queue(cl_command_queue queue)
{
    delete queue;
    return CL_SUCCESS;
}

// The table offers no call that enqueues work, so there is nothing to wait for.
CL_API_ENTRY cl_int CL_API_CALL finish(cl_command_queue)
{
    return CL_SUCCESS;
}

// Serves as both retain and release: the device is a static object whose lifetime does not depend
// on a count.
CL_API_ENTRY cl_int CL_API_CALL device_reference(cl_device_id)
{
    return CL_SUCCESS;
}

cl_int CL_API_CALL get_platform_ids(cl_uint entries, cl_platform_id* platforms, cl_uint* count)
{
    if (platforms == nullptr && count == nullptr) {
        return CL_INVALID_VALUE;
    }
    // The entries are set before the platform handle is given out, because the loader calls
    // through the table as soon as it has the handle. Repeated calls write the same values again.
    table.clGetPlatformInfo = get_platform_info;
    table.clGetDeviceIDs = get_device_ids;
    table.clGetDeviceInfo = get_device_info;
    table.clCreateContext = create_context;
    table.clReleaseContext = release_context;
    table.clCreateCommandQueue = create_queue;
    table.clReleaseCommandQueue = release_queue;
    table.clFinish = finish;
    table.clRetainDevice = device_reference;
    table.clReleaseDevice = device_reference;
    if (count != nullptr) {
        *count = 1;
    }
    if (platforms != nullptr && entries > 0) {
        platforms[0] = &platform;
    }
    return CL_SUCCESS;
}

} // namespace

extern "C" {

CL_API_ENTRY cl_int CL_API_CALL clIcdGetPlatformIDsKHR(cl_uint entries, cl_platform_id* platforms, cl_uint* count)
{
    return get_platform_ids(entries, platforms, count);
}

// The loader finds both of its entry points through here.
CL_API_ENTRY void* CL_API_CALL clGetExtensionFunctionAddress(const char* name)
{
    if (std::strcmp(name, "clIcdGetPlatformIDsKHR") == 0) {
        return reinterpret_cast<void*>(&clIcdGetPlatformIDsKHR);
    }
    if (std::strcmp(name, "clGetPlatformInfo") == 0) {
        return reinterpret_cast<void*>(&get_platform_info);
    }
    return nullptr;
}

} // extern "C"
