/*
 * Checks the process-wide device cache on a machine with one PoCL CPU device, comparing its
 * answers with what OpenCL itself reports for the same handles. The tests share the cache that
 * instance() returns, so a queue lent in one stays lent for those that follow in the process. The
 * lending test needs sixteen free queues at its start and keeps nearly all it takes.
 */
#include "gpu/device_cache.h"
#include "src/platforms/opencl/cl_api.h"
#include "src/platforms/opencl/device_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>
#include <string>

namespace velgrane {
namespace {

// The cache hands out queues as const void*, so the casts restore the OpenCL handle. A failed
// query leaves the result null.
cl_context context_of(const void* queue)
{
    cl_context context = nullptr;
    clGetCommandQueueInfo(static_cast<cl_command_queue>(const_cast<void*>(queue)), CL_QUEUE_CONTEXT,
        sizeof(context), &context, nullptr);
    return context;
}

std::string device_text(cl_device_id device, cl_device_info what)
{
    // One byte less than the array is offered to the driver, so the last zero always ends the
    // text; a failed query gives an empty string.
    char text[1024] = {};
    clGetDeviceInfo(device, what, sizeof(text) - 1, text, nullptr);
    return text;
}

TEST(OpenclDeviceCache, ListsThePoclCpuDeviceByVendorAndName)
{
    auto& cache = gpu_device_cache::instance();
    const auto devices = cache.get_device_list();
    ASSERT_EQ(devices.size(), 1u);
    const void* device = devices[0];

    // The cache's id is the cl_device_id handle itself as an integer, so it converts back.
    cl_device_id id = reinterpret_cast<cl_device_id>(static_cast<std::intptr_t>(device::get_id(device)));
    cl_device_type type = 0;
    ASSERT_EQ(clGetDeviceInfo(id, CL_DEVICE_TYPE, sizeof(type), &type, nullptr), CL_SUCCESS);
    EXPECT_EQ(type, CL_DEVICE_TYPE_CPU);
    EXPECT_EQ(device::get_name(device),
        device_text(id, CL_DEVICE_VENDOR) + ": " + device_text(id, CL_DEVICE_NAME));
    EXPECT_NE(device::get_name(device).find("pthread"), std::string::npos);

    EXPECT_EQ(cache.get_device_list(gpu_device_cache::cpu), devices);
    EXPECT_TRUE(cache.get_device_list(gpu_device_cache::gpu).empty());
    EXPECT_TRUE(cache.get_device_list(gpu_device_cache::other).empty());
    // With one device the last one enumerated, the default, is it.
    EXPECT_EQ(cache.get_default_device(), device);
    EXPECT_EQ(cache.get_device(device::get_id(device)), device);
}

TEST(OpenclDeviceCache, UnknownDevicesAndNullHandles)
{
    auto& cache = gpu_device_cache::instance();
    EXPECT_EQ(cache.get_device(-1), nullptr);
    EXPECT_EQ(cache.get_command_queue(-1), nullptr);
    EXPECT_EQ(device::get_id(nullptr), -1);
    EXPECT_EQ(device::get_name(nullptr), "unknown");
    // The address of a plain int stands for a handle that the cache never lent.
    int not_a_queue = 0;
    EXPECT_FALSE(cache.return_command_queue(&not_a_queue));
}

TEST(OpenclDeviceCache, KindsAreTypeBits)
{
    struct Case {
        cl_device_type type;
        int kind;
    };
    // Kinds are not OpenCL's own values: CL_DEVICE_TYPE_CPU is 2 and CL_DEVICE_TYPE_GPU is 4,
    // while their kinds are 4 and 2. The DEFAULT bit must not change the kind.
    const Case cases[] = {
        {CL_DEVICE_TYPE_GPU, 2},
        {CL_DEVICE_TYPE_CPU, 4},
        {CL_DEVICE_TYPE_ACCELERATOR, 8},
        {CL_DEVICE_TYPE_CUSTOM, 8},
        {CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_DEFAULT, 2},
        {CL_DEVICE_TYPE_CPU | CL_DEVICE_TYPE_DEFAULT, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(opencl::kind_of(c.type), c.kind) << c.type;
    }
    EXPECT_EQ(opencl::device_kind(nullptr), 8);
}

TEST(OpenclDeviceCache, LendsSixteenQueuesThenMakesASecondContext)
{
    auto& cache = gpu_device_cache::instance();
    const std::int64_t id = device::get_id(cache.get_default_device());

    std::vector<const void*> lent;
    std::set<cl_context> contexts;
    for (int i = 0; i < 16; ++i) {
        const void* queue = cache.get_command_queue(id);
        ASSERT_NE(queue, nullptr);
        lent.push_back(queue);
        contexts.insert(context_of(queue));
    }
    EXPECT_EQ(std::set<const void*>(lent.begin(), lent.end()).size(), 16u);
    EXPECT_EQ(contexts.size(), 1u);

    // All sixteen are still out, so this request needs a new context with queues of its own.
    const void* seventeenth = cache.get_command_queue(id);
    ASSERT_NE(seventeenth, nullptr);
    EXPECT_EQ(std::find(lent.begin(), lent.end(), seventeenth), lent.end());
    EXPECT_FALSE(contexts.contains(context_of(seventeenth)));
    // The item made last holds the default device from now on; it is the same device.
    EXPECT_EQ(device::get_id(cache.get_default_device()), id);

    // A returned queue is free again, and the first free one is lent next.
    const void* third = lent[2];
    EXPECT_TRUE(cache.return_command_queue(third));
    // A second return also gives true: the result tells that the queue belongs to the cache, not
    // that it was on loan.
    EXPECT_TRUE(cache.return_command_queue(third));
    EXPECT_EQ(cache.get_command_queue(id), third);
}

} // namespace
} // namespace velgrane
