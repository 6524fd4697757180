/*
 * Checks device buffers made by MemoryHolder: copying to and from the host, refusal of bad
 * lengths, the handle they expose, and the creation flags they pass to OpenCL. Contents are
 * compared with a known byte table, and flags are read back from the driver rather than from the
 * holder.
 */
#include "gpu/memory_holder.h"
#include "src/platforms/opencl/cl_api.h"
#include "src/platforms/opencl/context.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

namespace velgrane {
namespace {

// Counts up from 3 and wraps after 255, so 256 bytes hold each byte value once, ending with 2.
std::vector<std::uint8_t> table(std::size_t length)
{
    std::vector<std::uint8_t> bytes(length);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{3});
    return bytes;
}

TEST(OpenclMemory, RoundTripsAndRefusesShortBuffers)
{
    const auto bytes = table(256);
    const auto memory = MemoryHolder::Make(test::gpu_queue(), bytes.data(), bytes.size(), 1);
    ASSERT_EQ(memory->get_length(), 256u);

    std::vector<std::uint8_t> read(256);
    EXPECT_FALSE(memory->get_contents(read.data(), read.size()));
    EXPECT_EQ(read, bytes);

    std::vector<std::uint8_t> short_buffer(255, 0);
    // One byte too few is refused outright: the buffer keeps its zeros, with no partial copy.
    const Error error = memory->get_contents(short_buffer.data(), short_buffer.size());
    EXPECT_EQ(error.value(), 603);
    EXPECT_EQ(error.message(), "Buffer length not enough to copy memory object");
    EXPECT_EQ(short_buffer, std::vector<std::uint8_t>(255, 0));

    // The vector overload sets the size itself, here from 3 to 256 bytes.
    std::vector<std::uint8_t> resized(3, 0);
    EXPECT_FALSE(memory->get_contents(resized));
    EXPECT_EQ(resized, bytes);
}

TEST(OpenclMemory, UninitialisedBufferHandsOutItsHandleAddress)
{
    const auto memory = MemoryHolder::Make(test::gpu_queue(), nullptr, 1024, 8);
    EXPECT_EQ(memory->get_length(), 1024u);
    ASSERT_NE(memory->get_pointer(), nullptr);
    // The pointer leads to the stored cl_mem handle, the form clSetKernelArg takes, and not to the
    // buffer's contents.
    EXPECT_EQ(*static_cast<cl_mem*>(memory->get_pointer()), memory->get_memory());
}

TEST(OpenclMemory, ZeroLengthIsRefused)
{
    try {
        MemoryHolder::Make(test::gpu_queue(), nullptr, 0, 1);
        FAIL() << "a buffer of length 0 was made";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Device memory could not be allocated with size: 0");
    }
}

TEST(OpenclMemory, CreationFlagsFollowDataFlagsAndTheHostMemorySwitch)
{
    struct Case {
        bool with_data;
        int mem_flags;
        bool host_memory;
        cl_mem_flags expected;
    };
    // Flag 8 denies the host access only when there is no initial data; with data, the copy flag
    // takes its place. The host memory switch adds CL_MEM_ALLOC_HOST_PTR.
    const Case cases[] = {
        {true, 1, false, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR},
        {false, 1, false, CL_MEM_READ_WRITE},
        {false, 8, false, CL_MEM_READ_WRITE | CL_MEM_HOST_NO_ACCESS},
        {true, 8, false, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR},
        {false, 8, true, CL_MEM_READ_WRITE | CL_MEM_HOST_NO_ACCESS | CL_MEM_ALLOC_HOST_PTR},
    };
    const auto bytes = table(64);
    for (const auto& c : cases) {
        // The switch is global and read while the buffer is made, so it is put back straight
        // afterwards for later tests.
        opencl::use_host_memory = c.host_memory;
        const auto memory =
            MemoryHolder::Make(test::gpu_queue(), c.with_data ? bytes.data() : nullptr, bytes.size(), c.mem_flags);
        opencl::use_host_memory = false;
        cl_mem_flags flags = 0;
        clGetMemObjectInfo(static_cast<cl_mem>(memory->get_memory()), CL_MEM_FLAGS, sizeof(flags), &flags, nullptr);
        EXPECT_EQ(flags, c.expected) << "data " << c.with_data << ", flags " << c.mem_flags << ", host " << c.host_memory;
    }
}

} // namespace
} // namespace velgrane
