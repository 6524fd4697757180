/*
 * Runs small random images through filter chains and checks two things: which textures each item
 * read and wrote, and which pixels ended up in the destination. The recording kernels and filters
 * note the addresses they are given, then call their base class, so the real work still happens
 * and both checks can share one run. They hold references to vectors owned by the test, which must
 * outlive them. Equal-sized copies should leave pixels unchanged, while resized results are
 * compared with a single pass made separately.
 */
#include "gpu/filter.h"
#include "gpu/kernel.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velgrane {
namespace {

// The pointers serve only as identities to compare, since an intermediate texture may be gone by
// the time a test looks. The descriptor is stored by value for the same reason: its label and size
// stay readable after the run.
struct PassRun {
    int kernel;
    TextureHolder* source;
    TextureHolder* target;
    TextureDesc target_desc;
};

// A copy pass that records what it was run on.
class RecordingKernel : public PassKernel {
public:
    // The base gets only the queue, so the textures must arrive through process(source,
    // destination), which is where recording happens.
    RecordingKernel(int id, std::vector<PassRun>& log) : PassKernel(test::gpu_queue()), id_(id), log_(log) {}

    void process(const std::shared_ptr<TextureHolder>& source,
        const std::shared_ptr<TextureHolder>& destination) override
    {
        log_.push_back({id_, source.get(), destination.get(), destination->get_desc()});
        PassKernel::process(source, destination);
    }

private:
    int id_;
    std::vector<PassRun>& log_;
};

class NamedFilter : public Filter {
public:
    NamedFilter(std::string filter_name, std::shared_ptr<TextureHolder> source,
        std::shared_ptr<TextureHolder> destination)
        : Filter(test::gpu_queue(), std::move(source), std::move(destination))
    {
        // The inherited name ends up in the labels of the intermediate textures, which lets a test
        // predict them exactly.
        name = std::move(filter_name);
    }
};

// Sees the textures a parent filter hands it before it runs.
class RecordingFilter : public Filter {
public:
    RecordingFilter(std::vector<TextureHolder*>& seen) : Filter(test::gpu_queue()), seen_(seen) {}
    void set_source(const std::shared_ptr<TextureHolder>& source) override
    {
        // Both setters append to one list, so the list also shows the order of the calls: source
        // first, then destination.
        seen_.push_back(source.get());
        Filter::set_source(source);
    }
    void set_destination(const std::shared_ptr<TextureHolder>& destination) override
    {
        seen_.push_back(destination.get());
        Filter::set_destination(destination);
    }

private:
    std::vector<TextureHolder*>& seen_;
};

// Tests give source and destination different seeds, so that equal pixels after a run come from
// the run and not from the setup.
std::shared_ptr<TextureHolder> image(std::uint64_t w, std::uint64_t h, std::uint32_t seed)
{
    return test::make_image(test::gpu_queue(), w, h, test::random_pixels(w * h, seed));
}

// What a single pass kernel makes of the source at the destination's size.
std::vector<float> passed(const std::shared_ptr<TextureHolder>& source, std::uint64_t w, std::uint64_t h)
{
    // The starting pixels here don't matter, because the pass overwrites them; the image only
    // supplies the target size.
    auto reference = image(w, h, 99);
    PassKernel(test::gpu_queue(), source, reference).process();
    return test::read_image(*reference);
}

// Comparing the whole id list with ASSERT_EQ also proves the log's length, so the indexing of log
// that follows stays in range.
std::vector<int> kernels_of(const std::vector<PassRun>& log)
{
    std::vector<int> ids;
    for (const auto& run : log) {
        ids.push_back(run.kernel);
    }
    return ids;
}

TEST(Filter, WithoutItemsCopiesUnlessSourceAndDestinationAreOne)
{
    auto source = image(8, 4, 1);
    auto destination = image(8, 4, 2);
    Filter(test::gpu_queue(), source, destination).process();
    EXPECT_EQ(test::read_image(*destination), test::read_image(*source));

    // Source and destination are the same texture in the next call, so the pixels must be read
    // beforehand to have something to compare with. A null destination must leave the source
    // untouched as well.
    const auto before = test::read_image(*source);
    Filter(test::gpu_queue(), source, source).process();
    Filter(test::gpu_queue(), source, nullptr).process();
    EXPECT_EQ(test::read_image(*source), before);
}

TEST(Filter, DisabledItemsAreSkippedAndTheSourceStillReachesTheDestination)
{
    // Both run modes are tried at equal size and at 13x7, where the scale factors from 8x4 are
    // 1.625 and 1.75, so the final copy has to resample too.
    for (bool emplace : {false, true}) {
        for (auto [w, h] : {std::pair<std::uint64_t, std::uint64_t>{8, 4}, {13, 7}}) {
            std::vector<PassRun> log;
            auto source = image(8, 4, 3);
            auto destination = image(w, h, 4);
            Filter filter(test::gpu_queue(), source, destination);
            filter.add(std::make_shared<RecordingKernel>(1, log), false)
                .add(std::make_shared<RecordingKernel>(2, log), false);
            filter.process(emplace);
            EXPECT_TRUE(log.empty());
            EXPECT_EQ(test::read_image(*destination), passed(source, w, h)) << "emplace " << emplace << ", " << w << "x" << h;
        }
    }
}

TEST(Filter, EqualShapesAlternatePingAndPongAndTheLastItemWritesTheDestination)
{
    std::vector<PassRun> log;
    auto source = image(8, 4, 5);
    auto destination = image(8, 4, 6);
    NamedFilter filter("Base Filter", source, destination);
    filter.add(std::make_shared<RecordingKernel>(1, log))
        .add(std::make_shared<RecordingKernel>(2, log))
        .add(std::make_shared<RecordingKernel>(3, log));
    filter.process();

    ASSERT_EQ(kernels_of(log), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(log[0].source, source.get());
    EXPECT_EQ(log[0].target_desc.label, "Filter[Base Filter] ping texture");
    EXPECT_EQ(log[0].target_desc.mem_flags, 8u);
    // The image travels source, ping, pong, destination: each kernel must read exactly what the
    // one before it wrote, and the third needs no extra copy.
    EXPECT_EQ(log[1].source, log[0].target);
    EXPECT_EQ(log[1].target_desc.label, "Filter[Base Filter] pong texture");
    EXPECT_EQ(log[2].source, log[1].target);
    EXPECT_EQ(log[2].target, destination.get());
    EXPECT_EQ(test::read_image(*destination), test::read_image(*source));
}

TEST(Filter, ASkippedItemLeavesTheResultInAnIntermediateThatIsCopiedOver)
{
    std::vector<PassRun> log;
    auto source = image(8, 4, 7);
    auto destination = image(8, 4, 8);
    auto second = std::make_shared<RecordingKernel>(2, log);
    Filter filter(test::gpu_queue(), source, destination);
    filter.add(std::make_shared<RecordingKernel>(1, log)).add(second).add(std::make_shared<RecordingKernel>(3, log));
    // Disabled through its pointer after being added, so the item keeps its place in the chain but
    // doesn't run.
    ASSERT_TRUE(filter.set_enabled(second, false));
    filter.process();

    ASSERT_EQ(kernels_of(log), (std::vector<int>{1, 3}));
    EXPECT_EQ(log[0].target_desc.label, "Filter[velgrane::Filter] ping texture");
    EXPECT_EQ(log[1].source, log[0].target);
    EXPECT_EQ(log[1].target_desc.label, "Filter[velgrane::Filter] pong texture");
    // Kernel 3 is the last item, yet with one item skipped it writes pong instead of the
    // destination. The closing copy is not a recording kernel, so it leaves no log entry and shows
    // only in the pixels below.
    EXPECT_NE(log[1].target, destination.get());
    EXPECT_EQ(test::read_image(*destination), test::read_image(*source));
}

TEST(Filter, DifferentSizesRunAtTheSmallerOneAndRescaleAtTheEnd)
{
    struct Case {
        std::uint64_t sw, sh, dw, dh;
    };
    // One case enlarges and one shrinks; the smaller size is 8x4 in both, so both kernels must run
    // at 8x4 whichever side is larger.
    for (const auto& c : {Case{8, 4, 16, 8}, Case{16, 8, 8, 4}}) {
        std::vector<PassRun> log;
        auto source = image(c.sw, c.sh, 9);
        auto destination = image(c.dw, c.dh, 10);
        Filter filter(test::gpu_queue(), source, destination);
        filter.add(std::make_shared<RecordingKernel>(1, log)).add(std::make_shared<RecordingKernel>(2, log));
        filter.process();

        ASSERT_EQ(kernels_of(log), (std::vector<int>{1, 2}));
        for (const auto& run : log) {
            EXPECT_EQ(run.target_desc.width, std::min(c.sw, c.dw));
            EXPECT_EQ(run.target_desc.height, std::min(c.sh, c.dh));
            // This holds even when shrinking, where the destination is itself 8x4 and could have
            // taken the last kernel's output.
            EXPECT_NE(run.target, destination.get());
        }
        EXPECT_EQ(log[1].source, log[0].target);
        // The chain's result at the smaller size is brought to the destination's by one pass.
        const auto expected = passed(source, c.dw, c.dh);
        // One resampling is enough in either direction. Going up, two 8x4 copies are followed by a
        // pass to 16x8; going down, the first kernel already shrinks and the rest copy at equal
        // size. Both therefore match a single pass from the source.
        EXPECT_EQ(test::read_image(*destination), expected);
    }
}

TEST(Filter, InPlaceEveryItemWritesTheDestination)
{
    std::vector<PassRun> log;
    auto source = image(8, 4, 11);
    auto destination = image(8, 4, 12);
    Filter filter(test::gpu_queue(), source, destination);
    filter.add(std::make_shared<RecordingKernel>(1, log)).add(std::make_shared<RecordingKernel>(2, log));
    filter.process(true);

    ASSERT_EQ(kernels_of(log), (std::vector<int>{1, 2}));
    EXPECT_EQ(log[0].source, source.get());
    EXPECT_EQ(log[0].target, destination.get());
    // No intermediates are involved: after the first kernel fills the destination, the second has
    // it as both input and output.
    EXPECT_EQ(log[1].source, destination.get());
    EXPECT_EQ(log[1].target, destination.get());
    EXPECT_EQ(test::read_image(*destination), test::read_image(*source));
}

TEST(Filter, ASubFilterReceivesTheCurrentImageAndItsTarget)
{
    std::vector<PassRun> log;
    std::vector<TextureHolder*> seen;
    auto source = image(8, 4, 13);
    auto destination = image(8, 4, 14);
    // Built without textures of its own, so whatever it records was handed over by the outer
    // filter.
    auto inner = std::make_shared<RecordingFilter>(seen);
    inner->add(std::make_shared<RecordingKernel>(2, log));
    Filter filter(test::gpu_queue(), source, destination);
    filter.add(std::make_shared<RecordingKernel>(1, log)).add(inner, true, true);
    filter.process();

    ASSERT_EQ(kernels_of(log), (std::vector<int>{1, 2}));
    // Exactly two entries mean one source and one destination were set during the run. The source
    // is the texture kernel 1 wrote, not the outer filter's original source.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], log[0].target);
    EXPECT_EQ(seen[1], destination.get());
    // PassRun in place, the sub-filter's kernel writes its destination directly.
    EXPECT_EQ(log[1].target, destination.get());
    EXPECT_EQ(test::read_image(*destination), test::read_image(*source));
}

TEST(Filter, SetEnabledRefusesIndicesAndKernelsOutsideTheChain)
{
    std::vector<PassRun> log;
    auto kernel = std::make_shared<RecordingKernel>(1, log);
    auto stranger = std::make_shared<RecordingKernel>(2, log);
    Filter filter(test::gpu_queue());
    // Filters and kernels share one numbering: the nested filter is 0 and the kernel 1, which
    // makes 2 the first index past the end.
    filter.add(std::make_shared<Filter>(test::gpu_queue())).add(kernel);

    EXPECT_FALSE(filter.set_enabled(-1, false));
    EXPECT_FALSE(filter.set_enabled(2, false));
    EXPECT_TRUE(filter.set_enabled(0, false));
    EXPECT_EQ(filter.index_of(kernel), 1);
    EXPECT_EQ(filter.index_of(stranger), -1);
    EXPECT_FALSE(filter.set_enabled(stranger, false));
    // The null is a typed pointer so that the call selects the kernel overload; it must be refused
    // like a kernel that was never added.
    EXPECT_FALSE(filter.set_enabled(std::shared_ptr<Kernel>(), false));
    EXPECT_TRUE(filter.set_enabled(kernel, false));
}

} // namespace
} // namespace velgrane
