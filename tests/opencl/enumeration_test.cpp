// Device enumeration under ICD and PoCL settings that the test's environment gives
// (the program is built for one of the cases below): each case runs in a program of its own.
#include "gpu/device_cache.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace velgrane {
namespace {

[[maybe_unused]] std::string failure_of_instance()
{
    try {
        gpu_device_cache::instance();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no failure";
}

#if defined(VELGRANE_ENUMERATION_TWO_PLATFORMS)
// Two registrations of PoCL, each offering a basic and a pthread device: A1 A2 B1 B2.
TEST(OpenclEnumeration, TwoPlatformsListInOrderAndTheLastDeviceIsTheDefault)
{
    auto& cache = gpu_device_cache::instance();
    const auto devices = cache.get_device_list();
    ASSERT_EQ(devices.size(), 4u);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        EXPECT_NE(device::get_name(devices[i]).find(i % 2 == 0 ? "basic" : "pthread"), std::string::npos)
            << device::get_name(devices[i]);
    }
    EXPECT_EQ(cache.get_default_device(), devices[3]);
}
#elif defined(VELGRANE_ENUMERATION_NO_PLATFORM)
TEST(OpenclEnumeration, NoPlatformFailsAndTheNextUseEnumeratesAgain)
{
    const std::string expected = "no OpenCL driver is installed: the OpenCL loader found no platform";
    EXPECT_EQ(failure_of_instance(), expected);
    EXPECT_EQ(failure_of_instance(), expected);
}
#elif defined(VELGRANE_ENUMERATION_NO_DEVICE)
TEST(OpenclEnumeration, APlatformWithoutDevicesFailsTheEnumeration)
{
    EXPECT_EQ(failure_of_instance(),
        "opencl call returned error -1 in GetDeviceIDs(clPlatformID,0xFFFFFFFF,0,0,&numDevices)");
}
#endif

} // namespace
} // namespace velgrane
