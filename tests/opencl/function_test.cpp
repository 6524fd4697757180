/*
 * Runs small kernels through Function and reads back what the device saw, to check argument
 * layout, launch geometry, error texts, kernel sharing and waiting. Most tests follow one path: a
 * lambda binds arguments on a CommandEncoder and returns the extent, execute() launches, and the
 * kernel writes its findings to a buffer that words_of() copies to the host. Tests that need a
 * separate queue borrow one from the device cache and return it at their end.
 */
#include "gpu/device_cache.h"
#include "gpu/function.h"
#include "gpu/memory_holder.h"
#include "gpu/texture_holder.h"
#include "src/platforms/opencl/context.h"
#include "src/platforms/opencl/function.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <stdexcept>

namespace velgrane {
namespace {

constexpr const char* probe_path = "tests/opencl/probe.cl";

// Copies the whole buffer to the host and regroups it into 32-bit words, the unit in which the
// probe kernels write. Up to three bytes at the end that fill no word are dropped.
std::vector<std::uint32_t> words_of(const MemoryHolder& memory)
{
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(memory.get_contents(bytes));
    std::vector<std::uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

std::uint32_t bits(float value)
{
    std::uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

// Turns the outcome into text so that one EXPECT_EQ covers both throwing and not throwing.
// Exceptions other than runtime_error pass through to the test framework.
std::string failure_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no failure";
}

TEST(OpenclFunction, ArgumentsReachTheDeviceInTheirDeclaredLayout)
{
    // The kernel writes 64 words, so 128 leave room; the unwritten rest is cut off before the
    // comparison.
    auto out = MemoryHolder::Make(test::gpu_queue(), nullptr, 128 * 4, 1);
    math::float4x4 m4;
    // Each element differs from the others, so a transposed or shifted matrix shows up in the
    // comparison.
    for (int i = 0; i < 16; ++i) {
        m4.memptr()[i] = 0.5f + static_cast<float>(i);
    }
    math::float3x3 m3;
    for (int i = 0; i < 9; ++i) {
        m3.memptr()[i] = -1.0f - static_cast<float>(i);
    }
    const math::float2x2 m2 = {{7.0f, 8.0f}, {9.0f, 10.0f}};

    Function probe(test::gpu_queue(), "kernel_probe_arguments", false, probe_path);
    probe.execute([&](CommandEncoder& encoder) {
        encoder.set(out, 0);
        encoder.set(1.5f, 1);
        encoder.set(-7, 2);
        // OpenCL C allows no bool as a kernel argument, so the kernel declares this as uint and
        // expects four bytes; bool3 likewise arrives as uint3.
        encoder.set(true, 3);
        encoder.set(math::float2{2.0f, 3.0f}, 4);
        // OpenCL gives a float3 argument the 16 bytes of a float4, so three-component values have
        // to be passed at that padded size.
        encoder.set(math::float3{4.0f, 5.0f, 6.0f}, 5);
        encoder.set(math::float4{7.0f, 8.0f, 9.0f, 10.0f}, 6);
        encoder.set(math::int2{-1, -2}, 7);
        encoder.set(math::int3{-3, -4, -5}, 8);
        encoder.set(math::int4{-6, -7, -8, -9}, 9);
        encoder.set(math::uint2{1u, 2u}, 10);
        encoder.set(math::uint3{3u, 4u, 5u}, 11);
        encoder.set(math::uint4{6u, 7u, 8u, 9u}, 12);
        encoder.set(math::bool3{1, 0, 1}, 13);
        encoder.set(m4, 14);
        // The three matrices arrive as float16, as a struct of nine packed floats, and as float4.
        // The 3x3 matrix therefore has no padding between its rows, unlike an array of float3.
        encoder.set(m3, 15);
        encoder.set(m2, 16);
        encoder.set(std::int16_t{-300}, 17);
        encoder.set(std::uint8_t{200}, 18);
        return CommandEncoder::Size{1, 1, 1};
    });

    // The order here must match the order of the writes in kernel_probe_arguments, not merely the
    // argument indices.
    std::vector<std::uint32_t> expected = {bits(1.5f), static_cast<std::uint32_t>(-7), 1u, bits(2.0f), bits(3.0f),
        bits(4.0f), bits(5.0f), bits(6.0f), bits(7.0f), bits(8.0f), bits(9.0f), bits(10.0f),
        static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-2), static_cast<std::uint32_t>(-3),
        static_cast<std::uint32_t>(-4), static_cast<std::uint32_t>(-5), static_cast<std::uint32_t>(-6),
        static_cast<std::uint32_t>(-7), static_cast<std::uint32_t>(-8), static_cast<std::uint32_t>(-9), 1u, 2u, 3u,
        4u, 5u, 6u, 7u, 8u, 9u, 1u, 0u, 1u};
    for (int i = 0; i < 16; ++i) {
        expected.push_back(bits(m4.memptr()[i]));
    }
    for (int i = 0; i < 9; ++i) {
        expected.push_back(bits(m3.memptr()[i]));
    }
    for (int i = 0; i < 4; ++i) {
        expected.push_back(bits(m2.memptr()[i]));
    }
    // The kernel widens the short with its sign, so -300 comes back as 0xFFFFFED4; the uchar 200
    // is widened with zeros.
    expected.push_back(static_cast<std::uint32_t>(-300));
    expected.push_back(200u);

    auto words = words_of(*out);
    words.resize(expected.size());
    EXPECT_EQ(words, expected);
}

struct Geometry {
    std::uint32_t dimensions;
    CommandEncoder::Size global;
    CommandEncoder::Size local;
};

// Reads the seven words of kernel_probe_geometry: the dimension count, then three global sizes,
// then three local sizes.
Geometry geometry_of(const MemoryHolder& out)
{
    const auto w = words_of(out);
    return {w[0], {w[1], w[2], w[3]}, {w[4], w[5], w[6]}};
}

TEST(OpenclFunction, LaunchGeometryFollowsTheWorkGroupSizeAndTheExtent)
{
    auto out = MemoryHolder::Make(test::gpu_queue(), nullptr, 7 * 4, 1);
    Function probe(test::gpu_queue(), "kernel_probe_geometry", false, probe_path);
    // PoCL's work-group size: blocks of 128 x 32.
    ASSERT_EQ(probe.get_block_max_size(), 4096u);

    struct Case {
        CommandEncoder::Size extent;
        std::uint32_t dimensions;
        CommandEncoder::Size global;
    };
    // Width and height are rounded up to whole blocks: 1920 is 15 x 128 and stays, 1080 becomes 34
    // x 32 = 1088. For 33 x 33 x 33 the width becomes 128 and the height 64, while the depth stays
    // 33 because a block is one deep.
    const Case cases[] = {
        {{1920, 1080, 1}, 2, {1920, 1088, 1}},
        // A single row still launches in two dimensions: the block is 32 rows high.
        {{64, 1, 1}, 2, {128, 32, 1}},
        {{33, 33, 33}, 3, {128, 64, 33}},
    };
    for (const auto& c : cases) {
        probe.execute([&](CommandEncoder& encoder) {
            encoder.set(out, 0);
            return c.extent;
        });
        const Geometry g = geometry_of(*out);
        EXPECT_EQ(g.dimensions, c.dimensions) << c.extent.width << "x" << c.extent.height << "x" << c.extent.depth;
        EXPECT_EQ(g.global, c.global);
        EXPECT_EQ(g.local, (CommandEncoder::Size{128, 32, 1}));
        // The grid computed without a launch must agree with the one the device reported.
        EXPECT_EQ(probe.get_compute_size(c.extent).grid, c.global);
    }

    // A geometry whose blocks are one row high runs in one dimension.
    opencl::Function raw(std::make_shared<opencl::Command>(test::gpu_queue(), false), "kernel_probe_geometry", probe_path);
    // Here the caller gives the grid and block directly, so no rounding to the 128 x 32 block
    // takes place and the lambda returns no extent.
    raw.execute(CommandEncoder::ComputeSize{{64, 1, 1}, {16, 1, 1}, 4}, [&](CommandEncoder& encoder) { encoder.set(out, 0); });
    const Geometry g = geometry_of(*out);
    EXPECT_EQ(g.dimensions, 1u);
    EXPECT_EQ(g.global.width, 64u);
    EXPECT_EQ(g.local.width, 16u);
}

TEST(OpenclFunction, AnArgumentTheLaunchLeftUnboundIsAnError)
{
    auto source = test::make_image(test::gpu_queue(), 4, 4, test::random_pixels(16, 1));
    auto destination = test::make_image(test::gpu_queue(), 4, 4, test::random_pixels(16, 2));
    Function pass(test::gpu_queue(), "kernel_velgrane_pass");
    // With both false, argument 1 is left out on purpose while the extent stays valid, so the
    // missing binding is the only reason to fail.
    auto bind = [&](bool both) {
        pass.execute([&](CommandEncoder& encoder) {
            encoder.set(source, 0);
            if (both) {
                encoder.set(destination, 1);
            }
            return size_of(destination);
        });
    };
    const std::string unbound = "Unable to enqueue kernel: kernel_velgrane_pass argument at index: 1 is not set";
    EXPECT_EQ(failure_of([&] { bind(false); }), unbound);
    bind(true);
    // The kernel object still holds the destination of the launch before; it must not be used.
    EXPECT_EQ(failure_of([&] { bind(false); }), unbound);
    // Another function of the same kernel shares the kernel object, not its bindings.
    Function other(test::gpu_queue(), "kernel_velgrane_pass");
    EXPECT_EQ(failure_of([&] {
        other.execute([&](CommandEncoder& encoder) {
            encoder.set(source, 0);
            return size_of(source);
        });
    }),
        unbound);
}

TEST(OpenclFunction, SetterFailuresNameTheKernelAndTheIndex)
{
    Function pass(test::gpu_queue(), "kernel_velgrane_pass");
    // The setter under test throws inside the lambda, before an extent is returned, so nothing is
    // launched and the unbound arguments are never reported.
    auto set = [&](const std::function<void(CommandEncoder&)>& bind) {
        return failure_of([&] {
            pass.execute([&](CommandEncoder& encoder) {
                bind(encoder);
                return CommandEncoder::Size{1, 1, 1};
            });
        });
    };
    EXPECT_EQ(set([](CommandEncoder& e) { e.set(std::shared_ptr<TextureHolder>(), 1); }),
        "Unable to pass to kernel kernel_velgrane_pass the memory object at index: 1");
    EXPECT_EQ(set([](CommandEncoder& e) { e.set(std::shared_ptr<MemoryHolder>(), 0); }),
        "Unable to pass to kernel kernel_velgrane_pass the memory object at index: 0");
    EXPECT_EQ(set([](CommandEncoder& e) { e.set(nullptr, 4, 0); }),
        "Unable to pass to kernel kernel_velgrane_pass the memory object at index: 0");
    // The index lies past the kernel's last argument. Searching backwards from position 0 makes
    // this a test of the beginning only, which leaves the driver's error number open; OpenCL's
    // error codes are negative, hence the minus sign.
    EXPECT_EQ(set([](CommandEncoder& e) { e.set(1.0f, 7); }).rfind(
                  "Unable to pass to kernel kernel_velgrane_pass bytes at index: 7, error code: -", 0),
        0u);
}

TEST(OpenclFunction, AMissingKernelFailsOnceThenAtItsFirstArgument)
{
    EXPECT_EQ(failure_of([] { Function(test::gpu_queue(), "kernel_not_in_the_library"); }),
        "Unable to create kernel for: kernel_not_in_the_library");
    // The same name no longer throws on construction: the object is made with a null kernel, and
    // the error comes when an argument is set. The name must therefore not be used earlier in this
    // process.
    Function again(test::gpu_queue(), "kernel_not_in_the_library");
    auto texture = test::make_image(test::gpu_queue(), 2, 2, test::random_pixels(4, 3));
    EXPECT_EQ(failure_of([&] {
        again.execute([&](CommandEncoder& encoder) {
            encoder.set(texture, 0);
            return size_of(texture);
        });
    }),
        "Unable to pass texture to null kernel kernel_not_in_the_library");
}

TEST(OpenclFunction, KernelsAreSharedPerQueueAndMadeAnewOnAnother)
{
    auto command = std::make_shared<opencl::Command>(test::gpu_queue(), false);
    const opencl::Function first(command, "kernel_velgrane_pass", "");
    const opencl::Function second(command, "kernel_velgrane_pass", "");
    EXPECT_EQ(first.get_kernel(), second.get_kernel());

    auto& cache = gpu_device_cache::instance();
    const void* other_queue = cache.get_command_queue(device::get_id(cache.get_default_device()));
    // Without two different queues the comparison below would prove nothing.
    ASSERT_NE(other_queue, test::gpu_queue());
    const opencl::Function elsewhere(std::make_shared<opencl::Command>(other_queue, false), "kernel_velgrane_pass", "");
    EXPECT_NE(elsewhere.get_kernel(), first.get_kernel());
    cache.return_command_queue(other_queue);
}

TEST(OpenclFunction, OnlyAWaitingLaunchBlocksUntilTheDeviceIsDone)
{
    auto& cache = gpu_device_cache::instance();
    // The gate below stalls everything queued behind it, so this test takes its own queue and
    // leaves the shared one alone.
    const void* queue = cache.get_command_queue(device::get_id(cache.get_default_device()));
    const opencl::Context context(queue);
    cl_int code = CL_SUCCESS;
    cl_event gate = clCreateUserEvent(context.get_context(), &code);
    ASSERT_EQ(code, CL_SUCCESS);
    // Nothing after this marker runs until the gate opens.
    ASSERT_EQ(clEnqueueMarkerWithWaitList(context.get_queue(), 1, &gate, nullptr), CL_SUCCESS);

    auto out = MemoryHolder::Make(queue, nullptr, 7 * 4, 1);
    auto launch = [&](bool wait) {
        Function probe(queue, "kernel_probe_geometry", wait, probe_path);
        probe.execute([&](CommandEncoder& encoder) {
            encoder.set(out, 0);
            return CommandEncoder::Size{1, 1, 1};
        });
    };
    launch(false);  // returns although the device cannot start it
    // The waiting launch needs its own thread: on this one it would block before the gate could be
    // opened.
    auto waiting = std::async(std::launch::async, [&] { launch(true); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    clSetUserEventStatus(gate, CL_COMPLETE);
    EXPECT_EQ(waiting.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // Rethrows here whatever the launch threw on its own thread.
    waiting.get();
    // Even a 1 x 1 x 1 extent runs in two dimensions, because the block is 32 rows high.
    EXPECT_EQ(geometry_of(*out).dimensions, 2u);
    clReleaseEvent(gate);
    cache.return_command_queue(queue);
}

} // namespace
} // namespace velgrane
