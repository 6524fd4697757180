/*
 * Checks how Kernel binds its textures and picks the launch extent, using small probe kernels from
 * a separate library. Textures that are present take the first argument indices, and the kernel's
 * own arguments follow through a setup override or a callback. The cases go through both textures,
 * one of them, and none, where the extent has to come from the setup.
 */
#include "gpu/kernel.h"
#include "gpu/memory_holder.h"
#include "tests/gpu/probe_kernels.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace velgrane {
namespace {

// Unequal sides, so that swapped axes would show up in the results.
constexpr std::uint64_t width = 9;
constexpr std::uint64_t height = 5;

// Sets its argument by overriding setup, which returns no extent, so the launch size has to come
// from the textures. Index 2 follows source 0 and destination 1.
class OffsetKernel : public Kernel {
public:
    OffsetKernel(std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination)
        : Kernel(test::gpu_queue(), "kernel_probe_offset", std::move(source), std::move(destination),
            false, probe_library_path)
    {
    }
    void setup(CommandEncoder& encoder) override { encoder.set(0.25f, 2); }
};

TEST(Kernel, BindsSourceThenDestinationThenItsOwnArguments)
{
    const auto pixels = test::random_pixels(width * height, 1);
    auto source = test::make_image(test::gpu_queue(), width, height, pixels);
    auto destination = test::make_image(test::gpu_queue(), width, height, test::random_pixels(width * height, 2));
    OffsetKernel(source, destination).process();

    const auto result = test::read_image(*destination);
    ASSERT_EQ(result.size(), pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const float expected = i % 4 == 3 ? pixels[i] : pixels[i] + 0.25f;
        ASSERT_FLOAT_EQ(result[i], expected) << "element " << i;
    }
}

TEST(Kernel, DestinationAloneIsArgumentZeroAndSetsTheExtent)
{
    auto destination = test::make_image(test::gpu_queue(), width, height, test::random_pixels(width * height, 3));
    Kernel fill(test::gpu_queue(), "kernel_probe_fill", nullptr, destination, false, probe_library_path);
    // With no source, the destination moves to index 0 and the first own argument to 1.
    fill.set_setup_callback([&](CommandEncoder& encoder) {
        encoder.set(0.5f, 1);
        return size_of(destination);
    });
    fill.process();

    const auto result = test::read_image(*destination);
    ASSERT_EQ(result.size(), width * height * 4);
    for (std::size_t i = 0; i < result.size(); ++i) {
        ASSERT_EQ(result[i], i % 4 == 3 ? 1.0f : 0.5f) << "element " << i;
    }
}

TEST(Kernel, SourceAloneRunsOverTheSourceExtent)
{
    const auto pixels = test::random_pixels(width * height, 4);
    auto source = test::make_image(test::gpu_queue(), width, height, pixels);
    const std::vector<float> zeros(pixels.size(), -1.0f);
    auto out = MemoryHolder::Make(test::gpu_queue(), zeros.data(), zeros.size() * sizeof(float), 1);
    Kernel read(test::gpu_queue(), "kernel_probe_read", source, nullptr, false, probe_library_path);
    read.set_setup_callback([&](CommandEncoder& encoder) {
        encoder.set(out, 1);
        // Asks for a single item, yet the test expects all 45 texels in the buffer: the source's
        // extent must take precedence over the callback's.
        return CommandEncoder::Size{1, 1, 1};
    });
    read.process();

    std::vector<std::uint8_t> bytes;
    // get_contents returns a value that tests true on failure, hence ASSERT_FALSE.
    ASSERT_FALSE(out->get_contents(bytes));
    std::vector<float> result(pixels.size());
    std::memcpy(result.data(), bytes.data(), bytes.size());
    EXPECT_EQ(result, pixels);
}

TEST(Kernel, WithoutTexturesTheExtentComesFromTheSetupOrIsAnError)
{
    const std::uint32_t zero = 0;
    auto counter = MemoryHolder::Make(test::gpu_queue(), &zero, sizeof(zero), 1);
    Kernel count(test::gpu_queue(), "kernel_probe_count", nullptr, nullptr, false, probe_library_path);
    // No callback is set yet, so process must throw before anything runs. The same object is used
    // again below, so the failed call must leave it usable.
    try {
        count.process();
        FAIL() << "a kernel without textures and without an extent ran";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "get_encoder_size must be defined for kernel: kernel_probe_count");
    }

    count.set_setup_callback([&](CommandEncoder& encoder) {
        encoder.set(counter, 0);
        encoder.set(std::uint32_t{37}, 1);
        encoder.set(std::uint32_t{3}, 2);
        return CommandEncoder::Size{37, 3, 1};
    });
    count.process();
    std::uint32_t counted = 0;
    ASSERT_FALSE(counter->get_contents(&counted, sizeof(counted)));
    // The count of 111 shows that each item of the 37 by 3 extent ran once.
    EXPECT_EQ(counted, 37u * 3u);
}

} // namespace
} // namespace velgrane
