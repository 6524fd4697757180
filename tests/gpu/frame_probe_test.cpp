/*
 * Checks two process-wide instruments: counters for textures, buffers, bytes and launches, and a
 * probe told when each kernel of a filter begins and ends. Since other work in the process may
 * already have been counted, the counter tests compare snapshots taken before and after instead of
 * absolute totals. Both instruments stay in force until switched off, so the fixture disables
 * counting after each test and the probe test unregisters its probe itself.
 */
#include "gpu/device_counters.h"
#include "gpu/filter.h"
#include "gpu/function.h"
#include "gpu/kernel.h"
#include "gpu/memory_holder.h"
#include "gpu/pass_probe.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velgrane {
namespace {

// No pixels are supplied, as the tests here look at counts and call order, never at image
// contents.
std::shared_ptr<TextureHolder> half_image(std::uint64_t w, std::uint64_t h)
{
    TextureDesc desc;
    desc.width = w;
    desc.height = h;
    desc.pixel_format = TextureDesc::rgba16float;
    return TextureHolder::Make(test::gpu_queue(), desc);
}

// Counting is process-wide: each test switches it on for its own span only.
class DeviceCountersTest : public ::testing::Test {
protected:
    // Runs even after a failed assertion, so counting can't leak into the next test.
    void TearDown() override { device_counters::set_enabled(false); }
};

TEST_F(DeviceCountersTest, CountsImagesBuffersAndLaunchesOnlyWhileOn)
{
    const auto before = device_counters::snapshot();
    auto uncounted = half_image(64, 36);
    PassKernel(test::gpu_queue(), uncounted, uncounted, true).process();
    EXPECT_EQ(device_counters::snapshot().textures, before.textures);
    EXPECT_EQ(device_counters::snapshot().launches, before.launches);

    device_counters::set_enabled(true);
    const auto start = device_counters::snapshot();
    auto image = half_image(64, 36);
    auto buffer = MemoryHolder::Make(test::gpu_queue(), nullptr, 1000, 1);
    PassKernel(test::gpu_queue(), image, image, true).process();
    // The destination was made while counting was off, but the launch still counts: what matters
    // is whether counting is on when the pass runs.
    PassKernel(test::gpu_queue(), image, uncounted, true).process();
    const auto made = device_counters::snapshot();
    EXPECT_EQ(made.textures - start.textures, 1u);
    EXPECT_EQ(made.buffers - start.buffers, 1u);
    EXPECT_EQ(made.launches - start.launches, 2u);
    // Half-float RGBA: eight bytes a texel.
    const std::uint64_t bytes = 64 * 36 * 8 + 1000;
    // The image takes 64 * 36 * 8 = 18432 bytes and the buffer 1000, giving 19432 in both the made
    // and the live totals.
    EXPECT_EQ(made.bytes_made - start.bytes_made, bytes);
    EXPECT_EQ(made.live_bytes - start.live_bytes, bytes);
    EXPECT_GE(made.peak_live_bytes, made.live_bytes);

    // What goes is no longer held; an object made uncounted takes nothing away.
    image.reset();
    buffer.reset();
    uncounted.reset();
    const auto released = device_counters::snapshot();
    // If releasing the uncounted image were subtracted too, the live total would end 18432 bytes
    // below where it started.
    EXPECT_EQ(released.live_bytes, start.live_bytes);
    EXPECT_GE(released.peak_live_bytes, start.live_bytes + bytes);
    device_counters::reset_peak();
    // Resetting lowers the peak to what is live now, not to zero, so the peak never falls below
    // the live total.
    EXPECT_EQ(device_counters::snapshot().peak_live_bytes, released.live_bytes);
}

// A launch in blocks of a given shape is a launch too (the line and tile passes use it).
TEST_F(DeviceCountersTest, CountsLaunchesInBlocksOfAGivenShape)
{
    auto source = half_image(64, 36);
    auto destination = half_image(64, 36);
    Function copy(test::gpu_queue(), "kernel_velgrane_pass", true);
    device_counters::set_enabled(true);
    const auto start = device_counters::snapshot();
    // A 64x36 grid in 16x4 blocks makes 4 * 9 = 36 blocks, yet the whole call counts as one
    // launch.
    copy.execute(CommandEncoder::Size{64, 36, 1}, CommandEncoder::Size{16, 4, 1}, [&](CommandEncoder& encoder) {
        encoder.set(source, 0);
        encoder.set(destination, 1);
    });
    EXPECT_EQ(device_counters::snapshot().launches - start.launches, 1u);
}

struct Seen {
    std::string filter;
    const Kernel* kernel;
    bool begins;
};

class RecordingProbe : public PassProbe {
public:
    // Begin and end events go into the same list, so a test can see how they interleave and not
    // just how many there were.
    void pass_begins(const Filter& filter, const Kernel& kernel) override { seen.push_back({filter.get_name(), &kernel, true}); }
    void pass_ends(const Filter& filter, const Kernel& kernel) override { seen.push_back({filter.get_name(), &kernel, false}); }
    std::vector<Seen> seen;
};

class NamedFilter : public Filter {
public:
    explicit NamedFilter(std::string filter_name) : Filter(test::gpu_queue()) { name = std::move(filter_name); }
};

TEST(PassProbeTest, SeesEachEnabledKernelOfNestedFiltersInRunOrder)
{
    const auto source = half_image(64, 36);
    const auto destination = half_image(64, 36);
    const auto first = std::make_shared<PassKernel>(test::gpu_queue());
    const auto skipped = std::make_shared<PassKernel>(test::gpu_queue());
    const auto inner_kernel = std::make_shared<PassKernel>(test::gpu_queue());
    const auto last = std::make_shared<PassKernel>(test::gpu_queue());
    const auto inner = std::make_shared<NamedFilter>("inner");
    inner->add(inner_kernel);
    NamedFilter outer("outer");
    // The skipped kernel must produce no events. The nested filter gets its textures from the
    // outer one and reports its kernel under its own name.
    outer.add(first).add(skipped, false).add(inner, true, true).add(last);
    outer.set_source(source);
    outer.set_destination(destination);

    RecordingProbe probe;
    set_pass_probe(&probe);
    outer.process(true);
    // The probe lives on this stack frame and is registered by address, so it must be removed
    // before the test returns. The second run then shows that nothing more is recorded.
    set_pass_probe(nullptr);
    outer.process(true);

    const std::vector<std::pair<std::string, const Kernel*>> order = {
        {"outer", first.get()}, {"inner", inner_kernel.get()}, {"outer", last.get()}};
    // Three enabled kernels with two events each make six entries; a probe still active in the
    // second run would have doubled that.
    ASSERT_EQ(probe.seen.size(), 2 * order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        for (int end = 0; end < 2; ++end) {
            // Entries come in pairs: for i = 1, entries 2 and 3 are the begin and end of the inner
            // kernel, placed between the pairs of the outer filter's two kernels.
            const Seen& seen = probe.seen[2 * i + static_cast<std::size_t>(end)];
            EXPECT_EQ(seen.filter, order[i].first) << i;
            EXPECT_EQ(seen.kernel, order[i].second) << i;
            EXPECT_EQ(seen.begins, end == 0) << i;
        }
    }
}

} // namespace
} // namespace velgrane
