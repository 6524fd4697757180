// The gate cache on the test device: fitted sizes and cuts from the geometry, the defocus
// radius, the draws (never the same image twice in a row, the first kept by static_gate, one
// image for OFF), the perforation set of each mode, resets, and failures that reach the caller.

#include "assets/gate_cache.h"
#include "assets/gate_repo.h"
#include "gpu/kernel.h"
#include "gpu/texture_holder.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velgrane {
namespace {

using impl::gates_cache;

// The repository is keyed by the hash of the id. An id it does not hold gives an empty pointer,
// which is why several tests assert the result before dereferencing it.
std::shared_ptr<const OverscanBundleDefinition> format(const char* id)
{
    return gate_repo::instance().get(hash_id(id));
}

// Sets the size and leaves the other fields at their defaults, as the requests below differ in
// size alone.
TextureDesc frame(std::uint64_t width, std::uint64_t height)
{
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    return desc;
}

// Makes a new cache on each call, so indexes and counts from one test cannot reach another.
std::shared_ptr<gates_cache> cache_for(
    std::shared_ptr<const OverscanBundleDefinition> bundle, const states::Overscan& options)
{
    auto cache = gates_cache::make();
    cache->set_bundle(std::move(bundle));
    cache->set_options(options);
    return cache;
}

// Mean of one channel over the pixels whose alpha is above half.
float mean_where_opaque(const TextureHolder& texture, int channel)
{
    const std::vector<float> pixels = test::read_image(texture);
    double sum = 0.0;
    std::size_t count = 0;
    // A pixel is four floats with alpha last, so i steps by 4 and the test looks at i + 3.
    // Transparent pixels are left out because their colour would pull the mean away from that of
    // the drawn parts.
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        if (pixels[i + 3] > 0.5f) {
            sum += pixels[i + static_cast<std::size_t>(channel)];
            ++count;
        }
    }
    // -1 is no valid colour, so a strip without opaque pixels fails the comparison with 0 or 1
    // instead of passing as black.
    return count ? static_cast<float>(sum / static_cast<double>(count)) : -1.0f;
}

// Each test waits for its queue at the end: launches left running while the process exits
// would be compiled by the device's threads while the compiler is being torn down.
class GateCache : public testing::Test {
protected:
    void TearDown() override
    {
        // Without a queue nothing was launched, so there is nothing to wait for.
        if (const void* queue = test::gpu_queue()) {
            auto texel = test::make_image(queue, 1, 1, {0.0f, 0.0f, 0.0f, 0.0f});
            PassKernel(queue, texel, texel, true).process();
        }
    }
};

TEST_F(GateCache, AcademyAt1080FitsCutsAndKeepsItsGateWithStaticGate)
{
    const void* queue = test::gpu_queue();
    ASSERT_NE(queue, nullptr);
    const states::Overscan options;
    // The repeated draws at the end expect the same gate, which holds only while this default is
    // on.
    ASSERT_TRUE(options.static_gate);
    const auto bundle = format("film_gates_academy_super_35mm_137");
    ASSERT_TRUE(bundle);
    const auto cache = cache_for(bundle, options);

    const auto split = cache->next_gate(queue, frame(1920, 1080), false);
    ASSERT_TRUE(split);
    // The 4096 x 2254 gate is fitted to the frame's width: 1920 / 4096 x 2254 = 1056.56, cut to
    // 1056. The result is therefore 24 rows lower than the frame.
    EXPECT_EQ(split->desc.width, 1920u);
    EXPECT_EQ(split->desc.height, 1056u);
    // The side pieces take a quarter of the fitted width, 1920 / 4 = 480, over the full height.
    for (const auto& side : {split->left, split->right}) {
        ASSERT_TRUE(side);
        EXPECT_EQ(side->get_width(), 480u);
        EXPECT_EQ(side->get_height(), 1056u);
    }
    // The top and bottom pieces fill the width between the sides, 1920 - 2 x 480 = 960, and a
    // quarter of the height, 1056 / 4 = 264.
    for (const auto& piece : {split->top, split->bottom}) {
        ASSERT_TRUE(piece);
        EXPECT_EQ(piece->get_width(), 960u);
        EXPECT_EQ(piece->get_height(), 264u);
    }
    EXPECT_EQ(gates_cache::defocus_radius(options, gates_cache::shape_layer(*bundle, options), 1920, 1056), 0.0f);

    // The left piece is gate, the top piece ends in the window it repeats over.
    const std::vector<float> left = test::read_image(*split->left);
    EXPECT_GT(left[3], 0.99f);
    // Row 263 is the last of the 264 rows, and + 3 picks the alpha. One opaque pixel there would
    // be drawn out over the window when the row is repeated.
    const std::vector<float> top = test::read_image(*split->top);
    for (std::size_t x = 0; x < 960; ++x) {
        ASSERT_EQ(top[((263 * 960) + x) * 4 + 3], 0.0f) << "top piece, last row, x " << x;
    }

    const auto strip = cache->next_perforation(queue, split->left->get_desc(), true);
    ASSERT_TRUE(strip && strip->texture);
    // The strip follows the height of the left piece: 791 x 1056 / 2254 = 370.6, cut to 370.
    EXPECT_EQ(strip->texture->get_width(), 370u);
    EXPECT_EQ(strip->texture->get_height(), 1056u);
    const std::vector<float> strip_pixels = test::read_image(*strip->texture);
    for (std::size_t y = 0; y < 1056; ++y) {
        ASSERT_EQ(strip_pixels[(y * 370 + 369) * 4 + 3], 0.0f) << "strip, last column, y " << y;
    }

    const int first = cache->gate_index();
    for (int i = 0; i < 3; ++i) {
        // Compares the pointers, so the very same split must come back and not one built again
        // from the same image.
        EXPECT_EQ(cache->next_gate(queue, frame(1920, 1080), false), split);
        EXPECT_EQ(cache->gate_index(), first);
    }
    EXPECT_EQ(cache->gate_count(), 1u);
}

TEST_F(GateCache, DefocusAtItsMaximumBlursByTheMappedRadiusAtTheReferenceSize)
{
    states::Overscan options;
    options.gate_defocus.value = options.gate_defocus.max;
    const auto bundle = format("film_gates_academy_super_35mm_137");
    ASSERT_TRUE(bundle);
    const auto& layer = gates_cache::shape_layer(*bundle, options);
    // 25 / (3840 / 1056)
    EXPECT_FLOAT_EQ(gates_cache::defocus_radius(options, layer, 1920, 1056), 6.875f);
    // At this slider value the radius is 10 at the reference size of 3840. With the frame turned
    // on its side the factor still comes from 1056, the shorter side, which gives 10 x 1056 / 3840
    // = 2.75.
    options.gate_defocus.value = 40.0f;
    EXPECT_FLOAT_EQ(gates_cache::defocus_radius(options, layer, 1056, 1920), 10.0f * 1056.0f / 3840.0f);
}

TEST_F(GateCache, NoImageIsDrawnTwiceInARowAndOffAlwaysGivesItsOnlyImage)
{
    const void* queue = test::gpu_queue();
    ASSERT_NE(queue, nullptr);
    states::Overscan options;
    options.static_gate = false;
    const auto cache = cache_for(format("film_gates_academy_super_35mm_137"), options);
    // Holding the last split keeps it alive, so a new one cannot get its address and look like a
    // repeat.
    std::shared_ptr<OverscanSplit> previous;
    int previous_index = -1;
    for (int i = 0; i < 20; ++i) {
        const auto split = cache->next_gate(queue, frame(64, 36), false);
        ASSERT_TRUE(split);
        EXPECT_NE(split, previous) << "draw " << i;
        EXPECT_NE(cache->gate_index(), previous_index) << "draw " << i;
        EXPECT_GE(cache->gate_index(), 0);
        // The neat shapes have ten images, so the index runs from 0 to 9.
        EXPECT_LT(cache->gate_index(), 10);
        previous = split;
        previous_index = cache->gate_index();
        // In the first round this is the index the cache reports before any strip was drawn, so
        // even the first draw has to move away from it.
        const int strip_before = cache->perforation_index();
        ASSERT_TRUE(cache->next_perforation(queue, split->left->get_desc(), true));
        EXPECT_NE(cache->perforation_index(), strip_before) << "draw " << i;
    }

    // This shape has a single image, so the rule against repeats cannot apply and the same split
    // must be handed out again.
    options.gate_shape_id = "film_gate_empty";
    cache->set_options(options);
    const auto off = cache->next_gate(queue, frame(64, 36), false);
    ASSERT_TRUE(off);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(cache->next_gate(queue, frame(64, 36), false), off);
        EXPECT_EQ(cache->gate_index(), 0);
    }
}

TEST_F(GateCache, PerforationModesZeroUseSetAAndTheOthersSetB)
{
    const void* queue = test::gpu_queue();
    ASSERT_NE(queue, nullptr);
    struct Case {
        int mode;
        float colour; // of the holes: black in set A, white in set B
    };
    for (const Case& c : {Case{0, 0.0f}, Case{1, 1.0f}, Case{2, 1.0f}}) {
        SCOPED_TRACE(c.mode);
        states::Overscan options;
        options.perforation_mode = c.mode;
        const auto cache = cache_for(format("film_gates_academy_super_35mm_137"), options);
        const auto strip = cache->next_perforation(queue, frame(120, 1056), true);
        ASSERT_TRUE(strip && strip->texture);
        EXPECT_NEAR(mean_where_opaque(*strip->texture, 0), c.colour, 0.01f);
    }
}

TEST_F(GateCache, ChangedOptionsOrFormatResetButEqualOnesDoNot)
{
    const void* queue = test::gpu_queue();
    ASSERT_NE(queue, nullptr);
    states::Overscan options;
    const auto cache = cache_for(format("film_gates_academy_super_35mm_137"), options);
    ASSERT_TRUE(cache->next_gate(queue, frame(64, 36), false));
    // 16 x 35 is the size of a side piece for the 64 x 36 frame: 64 / 4 wide, and 64 / 4096 x 2254
    // = 35.2 cut to 35 high.
    ASSERT_TRUE(cache->next_perforation(queue, frame(16, 35), true));
    ASSERT_EQ(cache->gate_count(), 1u);

    // Another copy of the same format and equal options keep everything.
    cache->set_bundle(std::make_shared<OverscanBundleDefinition>(*format("film_gates_academy_super_35mm_137")));
    states::Overscan same = options;
    // Options count as equal within a tolerance: this small step keeps the cached images, while
    // the step of 0.5 further down drops them.
    same.exposure += 0.0001f;
    cache->set_options(same);
    EXPECT_EQ(cache->gate_count(), 1u);
    EXPECT_GE(cache->gate_index(), 0);

    states::Overscan changed = options;
    changed.exposure += 0.5f;
    cache->set_options(changed);
    EXPECT_EQ(cache->gate_count(), 0u);
    EXPECT_EQ(cache->perforation_count(), 0u);
    // After a reset the two indexes differ: the gate goes to -1, the strip to 0.
    EXPECT_EQ(cache->gate_index(), -1);
    EXPECT_EQ(cache->perforation_index(), 0);

    // Draws again so that the cache holds something the change of format can drop.
    ASSERT_TRUE(cache->next_gate(queue, frame(64, 36), false));
    cache->set_bundle(format("film_gates_widescreen_35mm_185"));
    EXPECT_EQ(cache->gate_count(), 0u);
    EXPECT_EQ(cache->gate_index(), -1);
}

TEST_F(GateCache, ASplitBuiltAcrossAResetIsHandedOutButNotKept)
{
    const void* queue = test::gpu_queue();
    ASSERT_NE(queue, nullptr);
    states::Overscan options;
    const auto cache = cache_for(format("film_gates_academy_super_35mm_137"), options);
    // Written by the builder thread and read only after join, which orders the two accesses.
    std::shared_ptr<OverscanSplit> split;
    // Decoding the 4096 x 2254 image alone takes far longer than the pause before the reset.
    std::thread builder([&] { split = cache->next_gate(queue, frame(64, 36), false); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    options.exposure += 0.5f;
    cache->set_options(options);
    builder.join();
    // The caller still gets its picture, but it was built for the old options, so keeping it would
    // serve a stale gate to later requests.
    EXPECT_TRUE(split);
    EXPECT_EQ(cache->gate_count(), 0u);
}

TEST_F(GateCache, AShapeTheFormatLacksGivesNoGateAndNoStrip)
{
    const void* queue = test::gpu_queue();
    ASSERT_NE(queue, nullptr);
    states::Overscan options;
    // Super 16mm spells this id with a capital S, so the lower-case form names no shape there. The
    // cache answers with empty pointers, although find_layer throws for the same id. The strip is
    // refused too, even though its images do not depend on the shape.
    options.gate_shape_id = "film_gate_neat_sharp";
    const auto cache = cache_for(format("film_gates_super_16mm_166"), options);
    EXPECT_FALSE(cache->next_gate(queue, frame(64, 36), false));
    EXPECT_FALSE(cache->next_perforation(queue, frame(16, 35), true));
    options.gate_shape_id = "film_gate_neat_Sharp";
    cache->set_options(options);
    EXPECT_TRUE(cache->next_gate(queue, frame(64, 36), false));
}

TEST_F(GateCache, AGateOfTheFramesHeightIsStillFittedToTheFramesWidth)
{
    const void* queue = test::gpu_queue();
    ASSERT_NE(queue, nullptr);
    states::Overscan options;
    options.gate_shape_id = "film_gate_empty";
    const auto cache = cache_for(format("film_gates_academy_super_35mm_137"), options);
    // floor(3840 / 4096 x 2254) = 2113: the image's height alone does not make it fit.
    const auto split = cache->next_gate(queue, frame(3840, 2254), false);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->desc.width, 3840u);
    EXPECT_EQ(split->desc.height, 2113u);
}

TEST_F(GateCache, AnImageThatDoesNotDecodeFailsTheRequestAndIsNotCached)
{
    const void* queue = test::gpu_queue();
    ASSERT_NE(queue, nullptr);
    // Begins like a PNG signature and then breaks off, so decoding fails. It is static because the
    // shapes keep a plain pointer to it, which has to stay valid for as long as the cache uses the
    // bundle.
    static const assets::image_set broken{{0x89, 'P', 'N', 'G', 0, 1, 2, 3}};
    // A copy, because the repository's own format is shared with the other tests and must keep its
    // real images.
    auto bundle = std::make_shared<OverscanBundleDefinition>(*format("film_gates_academy_super_35mm_137"));
    bundle->id = "broken_gate_format";
    for (auto& shape : bundle->shapes) {
        shape.images = &broken;
    }
    const auto cache = cache_for(bundle, states::Overscan{});
    EXPECT_THROW(cache->next_gate(queue, frame(64, 36), false), std::runtime_error);
    EXPECT_EQ(cache->gate_count(), 0u);
    // Asking again must fail in the same way: the first failure leaves no entry behind that could
    // pass for a finished gate.
    EXPECT_THROW(cache->next_gate(queue, frame(64, 36), false), std::runtime_error);
}

} // namespace
} // namespace velgrane
