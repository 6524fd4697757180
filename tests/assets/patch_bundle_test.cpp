// Grouping, capping, topping up and lookup of patch bundles.

#include "assets/damage_sets.h"
#include "assets/patch_bundle.h"
#include "assets/patch_repo.h"
#include "gpu/core/string_hash.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <map>
#include <vector>

namespace {

using velgrane::PatchBundle;
using velgrane::assets::image_set;
using Bytes = std::vector<std::uint8_t>;

// A small PNG told apart from the others of its size by its grey value.
Bytes png(int width, int height, int value)
{
    // Equal arguments encode to equal bytes, so the tests can use the encoded bytes themselves as
    // an image's identity.
    Bytes bytes;
    cv::imencode(".png", cv::Mat(height, width, CV_8UC3, cv::Scalar::all(value)), bytes);
    return bytes;
}

velgrane::states::PatchState state_with_id(const char* id)
{
    velgrane::states::PatchState state;
    state.id = id;
    return state;
}

// How often each encoded image occurs in the group of a size, over its first `count` indices.
std::map<Bytes, int> occurrences(const PatchBundle& bundle, std::uint64_t size)
{
    // Keyed by content, so repeats of one image add up under one key. A size the bundle doesn't
    // know has a count of zero and gives an empty map.
    std::map<Bytes, int> seen;
    for (std::uint64_t i = 0; i < bundle.get_count(size); ++i)
        ++seen[bundle.get_image(size, i)->bytes];
    return seen;
}

TEST(PatchBundle, ShortGroupsRepeatTheirImagesInSetOrderUpToTheLargestGroup)
{
    image_set set;
    for (int v = 0; v < 8; ++v)
        set.push_back(png(4, 4, v));
    const Bytes a = png(2, 2, 10), b = png(2, 2, 11), c = png(2, 2, 12);
    // Placed among the larger images, so grouping can't rely on images of one size being adjacent
    // in the set.
    set.insert(set.begin() + 3, {a, b, c});

    // The third argument is the kind and the fourth the tags. Groups are keyed by pixel count, so
    // 2 x 2 becomes 4 and 4 x 4 becomes 16, listed in ascending order.
    const PatchBundle bundle(state_with_id("test"), set, 5, {0, 1});
    EXPECT_EQ(bundle.get_sizes(), (std::vector<std::uint64_t>{4, 16}));
    EXPECT_EQ(bundle.get_count(16), 8u);
    ASSERT_EQ(bundle.get_count(4), 8u);
    // Three images topped up to eight: each twice, then the first two once more.
    EXPECT_EQ(occurrences(bundle, 4), (std::map<Bytes, int>{{a, 3}, {b, 3}, {c, 2}}));
    EXPECT_EQ(occurrences(bundle, 16).size(), 8u);
}

TEST(PatchBundle, CapKeepsTheFirstImagesOfALargerGroup)
{
    image_set set;
    for (int v = 0; v < 10; ++v)
        set.push_back(png(3, 3, v));
    set.push_back(png(5, 5, 100));
    // The last argument caps each group at four. The cap applies before topping up: the 3 x 3
    // group shrinks from ten to four, and the single 5 x 5 image is repeated to four, not ten.
    const PatchBundle bundle(state_with_id("test"), set, 0, {}, 4);
    ASSERT_EQ(bundle.get_count(9), 4u);
    EXPECT_EQ(occurrences(bundle, 9), (std::map<Bytes, int>{{set[0], 1}, {set[1], 1}, {set[2], 1}, {set[3], 1}}));
    EXPECT_EQ(occurrences(bundle, 25), (std::map<Bytes, int>{{set[10], 4}}));
}

TEST(PatchBundle, ImagesCarryTheBundleKeyTheirSizeAndTheKind)
{
    // 6 x 2 and 2 x 6 both have 12 pixels and share a group, so the width and height of an image
    // can't be derived from its size key.
    const image_set set{png(6, 2, 1), png(2, 6, 2), png(4, 4, 3)};
    const auto state = state_with_id("kind-key");
    const PatchBundle bundle(state, set, 7, {3});
    EXPECT_EQ(bundle.get_state().id, "kind-key");
    EXPECT_EQ(bundle.get_tags(), (std::vector<std::int32_t>{3}));
    for (const std::uint64_t size : bundle.get_sizes())
        for (std::uint64_t i = 0; i < bundle.get_count(size); ++i) {
            const auto& image = bundle.get_image(size, i);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->bundle_key, state.get_key());
            EXPECT_EQ(image->width * image->height, size);
            // The PNGs are encoded with three channels, yet the bundle reports four.
            EXPECT_EQ(image->channels, 4u);
            EXPECT_EQ(image->kind, 7);
        }
}

TEST(PatchBundle, LookupWrapsTheIndexAndMissesUnknownSizes)
{
    image_set set;
    for (int v = 0; v < 5; ++v)
        set.push_back(png(4, 4, v));
    const PatchBundle bundle(state_with_id("test"), set, 0, {});
    // Index 8 in a group of five wraps to 3. Comparing pointers shows that it's the same object,
    // not an equal copy.
    EXPECT_EQ(bundle.get_image(16, 5 + 3).get(), bundle.get_image(16, 3).get());
    EXPECT_EQ(bundle.get_count(15), 0u);
    EXPECT_FALSE(bundle.get_image(15, 0));
}

TEST(PatchBundle, ImagesThatDoNotDecodeAreLeftOut)
{
    const Bytes good = png(4, 4, 9);
    // The undecodable entries come before and between good ones, so skipping one must not end the
    // loading.
    const image_set set{Bytes{1, 2, 3, 4}, good, Bytes{}, png(2, 2, 1)};
    const PatchBundle bundle(state_with_id("test"), set, 0, {});
    EXPECT_EQ(bundle.get_sizes(), (std::vector<std::uint64_t>{4, 16}));
    // The count of one also shows that lost images don't raise the length to which groups are
    // topped up.
    EXPECT_EQ(occurrences(bundle, 16), (std::map<Bytes, int>{{good, 1}}));

    // The first entry begins like a PNG but breaks off after four bytes. A bundle with nothing
    // left must still answer lookups with zero and null.
    const PatchBundle none(state_with_id("test"), {Bytes{0x89, 'P', 'N', 'G'}, Bytes{}}, 0, {});
    EXPECT_TRUE(none.get_sizes().empty());
    EXPECT_EQ(none.get_count(16), 0u);
    EXPECT_FALSE(none.get_image(16, 0));
}

// The built-in damage sets: their groups as the kernels expect them.
TEST(PatchBundle, DamageBundlesGroupTheirSetsBySize)
{
    struct Case {
        const char* id;
        const image_set& set;
        // Pixel counts, not side lengths: 16384 is 128 * 128.
        std::vector<std::uint64_t> sizes;
        std::uint64_t count;
    };
    const velgrane::patch_repo& repo = velgrane::patch_repo::instance();
    for (const Case& c : {Case{"dust", velgrane::assets::dust(), {256, 1024, 4096, 16384}, 200},
                          Case{"hairs", velgrane::assets::hairs(), {4096, 16384, 65536}, 200},
                          Case{"scratches", velgrane::assets::scratches(), {8192, 32768, 65536, 262144}, 50}}) {
        SCOPED_TRACE(c.id);
        // The repository is keyed by the FNV-1a hash of the bundle's id.
        const auto& bundle = repo.get(velgrane::hash::fnv1a(c.id));
        ASSERT_TRUE(bundle);
        ASSERT_EQ(bundle->get_sizes(), c.sizes);
        // Maps from content to count, so the comparison ignores the shuffled order but still
        // notices a dropped or repeated image. For dust, four groups of 200 must account for the
        // whole set of 800.
        std::map<Bytes, int> expected;
        for (const Bytes& image : c.set)
            ++expected[image];
        std::map<Bytes, int> held;
        for (const std::uint64_t size : c.sizes) {
            ASSERT_EQ(bundle->get_count(size), c.count);
            for (const auto& [image, n] : occurrences(*bundle, size))
                held[image] += n;
        }
        EXPECT_EQ(held, expected) << "each image of the set once";
    }
}

TEST(PatchBundle, EachBundleShufflesItsGroupsOnItsOwn)
{
    const image_set& set = velgrane::assets::dust();
    const PatchBundle first(state_with_id("dust"), set, 0, {});
    const PatchBundle second(state_with_id("dust"), set, 0, {});
    const std::uint64_t size = 128 * 128;
    // Establishes that both groups hold the same images, so a difference found below can only come
    // from their order.
    ASSERT_EQ(occurrences(first, size), occurrences(second, size));
    std::vector<Bytes> order_first, order_second;
    for (std::uint64_t i = 0; i < first.get_count(size); ++i) {
        order_first.push_back(first.get_image(size, i)->bytes);
        order_second.push_back(second.get_image(size, i)->bytes);
    }
    // 200 images: equal orders by chance are out of the question.
    EXPECT_NE(order_first, order_second);
    std::vector<Bytes> in_set_order(set.begin(), set.begin() + 200);
    EXPECT_NE(order_first, in_set_order);
}

} // namespace
