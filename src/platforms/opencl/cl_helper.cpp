/*
 * Reads the OpenCL platforms and their devices into plain structures. get_all_devices() walks the
 * platform indices, GetPlatformInfo() fills one platform and asks GetDeviceIDs() for its devices,
 * and that calls GetDeviceInfo() for each handle. Nothing is cached, so each call queries the
 * runtime again. Failures travel as exceptions through check(), so a caller gets a complete result
 * or none.
 */
#include "src/platforms/opencl/cl_helper.h"

#include <CL/cl_ext.h>

#include <stdexcept>

namespace clHelper {

namespace {

// The text is appended straight after the number, which is why the call texts begin with a space:
// code -30 gives "opencl call returned error -30 in GetPlatformIDs(...)". It only labels the error
// and has no effect on the query.
void check(cl_int code, const char* call_text)
{
    if (code != CL_SUCCESS) {
        throw std::runtime_error("opencl call returned error " + std::to_string(code) + call_text);
    }
}

// Strings are read at the size the runtime reports, so long extension lists fit.
std::string platform_string(cl_platform_id platform, cl_platform_info what, const char* call_text)
{
    // The first call asks only for the size, and the second fills a string of exactly that size.
    std::size_t size = 0;
    check(clGetPlatformInfo(platform, what, 0, nullptr, &size), call_text);
    std::string text(size, '\0');
    check(clGetPlatformInfo(platform, what, size, text.data(), nullptr), call_text);
    // The reported size includes the terminating zero: "OpenCL" arrives as 7 bytes and is cut to
    // 6. Without the cut the zero would stay in the string and break comparisons and
    // concatenation.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
}

std::string device_string(cl_device_id device, cl_device_info what, const char* call_text)
{
    std::size_t size = 0;
    check(clGetDeviceInfo(device, what, 0, nullptr, &size), call_text);
    std::string text(size, '\0');
    check(clGetDeviceInfo(device, what, size, text.data(), nullptr), call_text);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
}

// Each query is read in its own width and widened, so no member keeps stale upper bytes.
template <typename Value>
Value device_value(cl_device_id device, cl_device_info what, const char* call_text)
{
    Value value{};
    check(clGetDeviceInfo(device, what, sizeof(value), &value, nullptr), call_text);
    return value;
}

} // namespace

std::uint32_t GetPlatformIDs()
{
    cl_uint count = 0;
    // With no room for handles and a null list, the call reports just the number of platforms.
    const cl_int code = clGetPlatformIDs(0, nullptr, &count);
    // The loader's answer when it finds no driver at all: say so in the user's terms.
    if (code == CL_PLATFORM_NOT_FOUND_KHR) {
        throw std::runtime_error("no OpenCL driver is installed: the OpenCL loader found no platform");
    }
    check(code, " in GetPlatformIDs(0,0,&numPlatforms)");
    return count;
}

// Looks up the platform by its position in the runtime's list and reads its strings and devices at
// once. The index must be below the current count: with 2 platforms, 0 and 1 are accepted and 2
// throws, and with none each index throws.
std::shared_ptr<Platform> GetPlatformInfo(std::uint32_t platform_index)
{
    const std::uint32_t count = GetPlatformIDs();
    if (platform_index >= count) {
        throw std::runtime_error("invalid platform ID");
    }
    // The list is fetched whole because OpenCL has no call that returns a platform by index.
    std::vector<cl_platform_id> ids(count);
    check(clGetPlatformIDs(count, ids.data(), nullptr),
        " in GetPlatformIDs(numPlatforms,clPlatformIDs,0)");
    auto platform = std::make_shared<Platform>();
    platform->id = ids[platform_index];
    platform->profile = platform_string(platform->id, CL_PLATFORM_PROFILE,
        " in GetPlatformInfo(clPlatformID,0x0900,10000,buffer,0)");
    platform->version = platform_string(platform->id, CL_PLATFORM_VERSION,
        " in GetPlatformInfo(clPlatformID,0x0901,10000,buffer,0)");
    platform->vendor = platform_string(platform->id, CL_PLATFORM_VENDOR,
        " in GetPlatformInfo(clPlatformID,0x0903,10000,buffer,0)");
    platform->name = platform_string(platform->id, CL_PLATFORM_NAME,
        " in GetPlatformInfo(clPlatformID,0x0902,10000,buffer,0)");
    platform->extensions = platform_string(platform->id, CL_PLATFORM_EXTENSIONS,
        " in GetPlatformInfo(clPlatformID,0x0904,10000,buffer,0)");
    // The index goes along with the handle so that each device can record which platform it came
    // from.
    platform->devices = GetDeviceIDs(platform->id, platform_index);
    return platform;
}

// Counts the devices of all types first, then fetches that many handles and describes them in the
// order the runtime lists them.
std::vector<std::shared_ptr<Device>> GetDeviceIDs(cl_platform_id platform, std::uint64_t platform_index)
{
    cl_uint count = 0;
    check(clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &count),
        " in GetDeviceIDs(clPlatformID,0xFFFFFFFF,0,0,&numDevices)");
    std::vector<cl_device_id> ids(count);
    check(clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, count, ids.data(), nullptr),
        " in GetDeviceIDs(clPlatformID,0xFFFFFFFF,numDevices,clDeviceIDs,0)");
    std::vector<std::shared_ptr<Device>> devices;
    devices.reserve(count);
    for (cl_device_id id : ids) {
        devices.push_back(GetDeviceInfo(id, platform_index));
    }
    return devices;
}

// Fills one Device with a separate query per property. The first failing query throws, and the
// partly filled object is dropped with its shared pointer.
std::shared_ptr<Device> GetDeviceInfo(cl_device_id id, std::uint64_t platform_index)
{
    auto device = std::make_shared<Device>();
    device->platform_index = platform_index;
    device->clDeviceID = id;
    // OpenCL defines the memory sizes as cl_ulong, in bytes, so these values need no widening.
    device->globalMemSize = device_value<cl_ulong>(id, CL_DEVICE_GLOBAL_MEM_SIZE,
        " in GetDeviceInfo(clDeviceID,0x101F, sizeof(device->globalMemSize),&device->globalMemSize,0)");
    device->globalCacheSize = device_value<cl_ulong>(id, CL_DEVICE_GLOBAL_MEM_CACHE_SIZE,
        " in GetDeviceInfo(clDeviceID,0x101E, sizeof(device->globalCacheSize),&device->globalCacheSize,0)");
    device->localMemSize = device_value<cl_ulong>(id, CL_DEVICE_LOCAL_MEM_SIZE,
        " in GetDeviceInfo(clDeviceID,0x1023, sizeof(device->localMemSize),&device->localMemSize,0)");
    device->maxMemAllocSize = device_value<cl_ulong>(id, CL_DEVICE_MAX_MEM_ALLOC_SIZE,
        " in GetDeviceInfo(clDeviceID,0x1010, sizeof(device->maxMemAllocSize),&device->maxMemAllocSize,0)");
    // From here the queries return 32-bit cl_uint values, widened on assignment; the clock
    // frequency, in MHz, becomes a double.
    device->maxComputeUnits = device_value<cl_uint>(id, CL_DEVICE_MAX_COMPUTE_UNITS,
        " in GetDeviceInfo(clDeviceID,0x1002, sizeof(maxComputeUnits),&maxComputeUnits,0)");
    device->maxClockFrequency = device_value<cl_uint>(id, CL_DEVICE_MAX_CLOCK_FREQUENCY,
        " in GetDeviceInfo(clDeviceID,0x100C, sizeof(maxClockFrequency),&maxClockFrequency,0)");
    device->vectorWidthInt = device_value<cl_uint>(id, CL_DEVICE_PREFERRED_VECTOR_WIDTH_INT,
        " in GetDeviceInfo(clDeviceID,0x1008, sizeof(vectorWidthInt),&vectorWidthInt,0)");
    device->cacheLineSize = device_value<cl_uint>(id, CL_DEVICE_GLOBAL_MEM_CACHELINE_SIZE,
        " in GetDeviceInfo(clDeviceID,0x101D, sizeof(cacheLineSize),&cacheLineSize,0)");
    // This property is a size_t in OpenCL, so its width follows the host's pointer size.
    device->maxWorkGroupSize = device_value<std::size_t>(id, CL_DEVICE_MAX_WORK_GROUP_SIZE,
        " in GetDeviceInfo(clDeviceID,0x1004, sizeof(maxWorkGroupSize),&maxWorkGroupSize,0)");
    device->name = device_string(id, CL_DEVICE_NAME, " in GetDeviceInfo(clDeviceID,0x102B, 10000,buffer,0)");
    device->vendor =
        device_string(id, CL_DEVICE_VENDOR, " in GetDeviceInfo(clDeviceID,0x102C, 10000,buffer,0)");
    return device;
}

// Joins the platforms' device lists into one. Platforms with 2 and 1 devices give three entries
// whose platform_index values are 0, 0 and 1.
std::vector<std::shared_ptr<Device>> get_all_devices()
{
    std::vector<std::shared_ptr<Device>> all;
    const std::uint32_t count = GetPlatformIDs();
    for (std::uint32_t i = 0; i < count; ++i) {
        auto platform = GetPlatformInfo(i);
        // Copying the shared pointers keeps the devices alive after this platform object is gone
        // at the end of the iteration.
        all.insert(all.end(), platform->devices.begin(), platform->devices.end());
    }
    return all;
}

} // namespace clHelper
