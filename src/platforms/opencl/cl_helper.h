#pragma once

#include "src/platforms/opencl/cl_api.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Enumeration of OpenCL platforms and devices. Every failing call raises std::runtime_error
// "opencl call returned error <code>" followed by the call's text.
namespace clHelper {

struct Device : std::enable_shared_from_this<Device> {
    std::uint64_t platform_index = 0;
    cl_device_id clDeviceID = nullptr;
    std::string name;
    std::string vendor;
    std::uint64_t globalMemSize = 0;
    std::uint64_t globalCacheSize = 0;
    std::uint64_t cacheLineSize = 0;
    std::uint64_t localMemSize = 0;
    std::uint64_t maxMemAllocSize = 0;
    std::uint64_t maxComputeUnits = 0;
    std::uint64_t maxWorkGroupSize = 0;
    std::uint64_t vectorWidthInt = 0;
    double maxClockFrequency = 0.0;
};

struct Platform {
    std::vector<std::shared_ptr<Device>> devices;
    cl_platform_id id = nullptr;
    std::string profile;
    std::string version;
    std::string vendor;
    std::string name;
    std::string extensions;
};

std::uint32_t GetPlatformIDs();
std::shared_ptr<Platform> GetPlatformInfo(std::uint32_t platform_index);
std::vector<std::shared_ptr<Device>> GetDeviceIDs(cl_platform_id platform, std::uint64_t platform_index);
std::shared_ptr<Device> GetDeviceInfo(cl_device_id device, std::uint64_t platform_index);
// The devices of every platform, platforms in index order.
std::vector<std::shared_ptr<Device>> get_all_devices();

} // namespace clHelper
