// How the built-in images are stored in the program and copied into image sets.

#include "assets/damage_sets.h"
#include "assets/embedded_sets.h"
#include "assets/false_color_images.h"
#include "assets/gate_sets.h"
#include "tests/assets/png_file_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using velgrane::assets::embedded_image;
using velgrane::assets::embedded_set;
using velgrane::assets::image_set;

// A run of neighbouring entries of one size. The set dust has four runs of 200, so its 800 entries
// change size at 200, 400 and 600.
struct Group {
    std::uint32_t width;
    std::uint32_t height;
    std::size_t count;
};

struct SetShape {
    // The number as PNG stores it: 2 is RGB without alpha, 6 is RGB with alpha.
    int colour_type;
    std::vector<Group> groups; // in set order
};

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Leaves a multiple of step as it is and moves anything else up: 13 with step 4 gives 16 / 4 * 4 =
// 16, and 16 gives 19 / 4 * 4 = 16. The integer division does the cutting.
std::uintptr_t round_up(std::uintptr_t value, std::uintptr_t step) { return (value + step - 1) / step * step; }

// What every stored set must hold: counts, sizes and PNG colour type, in set order.
const std::map<std::string, SetShape>& expected_sets()
{
    // Built on the first call and shared afterwards, so iterators from separate calls belong to
    // the same map and can be compared, as the shape test does with find and end.
    static const std::map<std::string, SetShape> sets = [] {
        std::map<std::string, SetShape> sets{
            {"dust", {2, {{128, 128, 200}, {16, 16, 200}, {32, 32, 200}, {64, 64, 200}}}},
            {"hairs", {2, {{128, 128, 200}, {256, 256, 200}, {64, 64, 200}}}},
            {"scratches", {2, {{256, 1024, 50}, {64, 128, 50}, {128, 256, 50}, {128, 512, 50}}}},
            {"false_color_gradient", {6, {{3840, 2160, 3}}}},
            {"false_color_scale", {6, {{3840, 2160, 3}}}},
        };
        // The strip is the width of the perforation images; they have the same height as the gate
        // images of their format.
        struct Format {
            const char* part;
            std::uint32_t width, height, strip;
        };
        for (const Format& f : {Format{"super_8mm_133", 4096, 2254, 1077}, Format{"standard_16mm_137", 4096, 2254, 663},
                                Format{"super_16mm_166", 4420, 2254, 663}, Format{"ultra_16mm_185", 4096, 2254, 663},
                                Format{"academy_super_35mm_137", 4096, 2254, 791},
                                Format{"widescreen_35mm_185", 4096, 1654, 790},
                                Format{"ultra_panavision_65mm_276", 8400, 2808, 790}}) {
            // Makes six sets for a format. With seven formats that is 42 gate sets, and the five
            // sets above bring the total to 47.
            const std::string stem = std::string("gate_") + f.part + "_";
            for (const char* shape : {"neat_normal", "neat_sharp", "neat_rounded"})
                sets[stem + shape] = {6, {{f.width, f.height, 10}}};
            sets[stem + "empty"] = {6, {{f.width, f.height, 1}}};
            sets[stem + "perforations_a"] = {6, {{f.strip, f.height, 10}}};
            sets[stem + "perforations_b"] = {6, {{f.strip, f.height, 10}}};
        }
        return sets;
    }();
    return sets;
}

TEST(EmbeddedStorage, EveryExpectedSetIsStoredOnce)
{
    // Counting the names makes a set that is stored twice show up as 2, and comparing the whole
    // maps also reveals missing and unexpected names.
    std::map<std::string, int> stored;
    for (const embedded_set& set : velgrane::assets::embedded_sets())
        ++stored[std::string(set.name)];
    std::map<std::string, int> expected;
    for (const auto& [name, shape] : expected_sets())
        expected[name] = 1;
    EXPECT_EQ(stored, expected);
}

// Each entry: PNG bytes on a 16-byte boundary, zero bytes to the next 4-byte boundary, the
// length, zero bytes to the next 16-byte boundary where the set's next entry starts.
TEST(EmbeddedStorage, EntriesFollowTheStorageLayout)
{
    // Count the entries where a padding is empty: the length follows the PNG bytes directly, or
    // the next 16-byte boundary is reached right after the length.
    std::size_t direct_length = 0, direct_next = 0;
    for (const embedded_set& set : velgrane::assets::embedded_sets()) {
        SCOPED_TRACE(std::string(set.name));
        for (std::size_t i = 0; i < set.entries.size(); ++i) {
            const embedded_image& entry = set.entries[i];
            const std::uintptr_t start = address(entry.data);
            // For an entry of 21 bytes at offset 0, end is 21, the length sits at 24, after is 28
            // and the next entry starts at 32.
            const std::uintptr_t end = start + entry.size();
            ASSERT_EQ(start % 16, 0u) << "entry " << i;
            ASSERT_EQ(address(entry.length), round_up(end, 4)) << "entry " << i;
            // When end is already a multiple of 4 this range is empty and all_of holds. The
            // position of the length is asserted before, so the range cannot run backwards.
            const auto* pad = reinterpret_cast<const std::uint8_t*>(end);
            ASSERT_TRUE(std::all_of(pad, reinterpret_cast<const std::uint8_t*>(entry.length), [](auto b) { return b == 0; }));
            const std::uintptr_t after = address(entry.length) + 4;
            const auto* tail = reinterpret_cast<const std::uint8_t*>(after);
            ASSERT_TRUE(std::all_of(tail, tail + (round_up(after, 16) - after), [](auto b) { return b == 0; }));
            // The last entry has no neighbour in its set to compare with, but its closing zero
            // bytes have been checked above.
            if (i + 1 < set.entries.size()) {
                ASSERT_EQ(address(set.entries[i + 1].data), round_up(after, 16)) << "entry " << i;
            }
            direct_length += end % 4 == 0;
            direct_next += after % 16 == 0;
        }
    }
    // Both boundary cases of the layout occur in the stored data, so the checks above saw them.
    EXPECT_GT(direct_length, 0u);
    EXPECT_GT(direct_next, 0u);
}

TEST(EmbeddedStorage, EveryEntryIsACompletePngOfItsSetsShape)
{
    for (const embedded_set& set : velgrane::assets::embedded_sets()) {
        SCOPED_TRACE(std::string(set.name));
        const auto found = expected_sets().find(std::string(set.name));
        ASSERT_NE(found, expected_sets().end());
        const SetShape& shape = found->second;
        std::size_t total = 0;
        for (const Group& g : shape.groups)
            total += g.count;
        // Asserted before the loop, because the loop takes its indexes from the expected counts
        // and would otherwise read past a shorter set.
        ASSERT_EQ(set.entries.size(), total);

        std::size_t i = 0;
        for (const Group& g : shape.groups) {
            // k counts inside a group while i runs on through the set: in hairs, entry 200 is the
            // first one expected to be 256 x 256.
            for (std::size_t k = 0; k < g.count; ++k, ++i) {
                std::string problem;
                const auto info = velgrane::test::read_png_info(set.entries[i].bytes(), &problem);
                // Stops the test before info is dereferenced, and puts the reader's own reason
                // into the message.
                ASSERT_TRUE(info) << "entry " << i << ": " << problem;
                EXPECT_EQ(info->width, g.width) << "entry " << i;
                EXPECT_EQ(info->height, g.height) << "entry " << i;
                EXPECT_EQ(info->bit_depth, 8) << "entry " << i;
                EXPECT_EQ(info->colour_type, shape.colour_type) << "entry " << i;
                EXPECT_EQ(info->interlace, 0) << "entry " << i;
            }
        }
    }
}

TEST(EmbeddedStorage, LengthIsReadUnsigned)
{
    // The smallest value with the top bit set. Read as a signed 32-bit number it would be negative
    // and widen to a huge size instead of 2147483648. The data pointer can stay null, as only the
    // length is asked for.
    const std::uint32_t length = 0x80000000u;
    const embedded_image entry{nullptr, &length};
    EXPECT_EQ(entry.size(), std::size_t{2147483648u});
}

// The accessors of every set, by the stored set's name.
const std::map<std::string, std::function<const image_set&()>>& accessors()
{
    using namespace velgrane::assets;
    // GATE turns a format into six pairs, using # for the name text and ## for the function name.
    // Its expansion ends in a comma, so the uses below stand side by side without separators. The
    // map holds the functions themselves, so filling it calls none of them.
    static const std::map<std::string, std::function<const image_set&()>> map{
        {"dust", dust}, {"hairs", hairs}, {"scratches", scratches},
#define GATE(format)                                                                              \
    {"gate_" #format "_neat_normal", gate_##format##_neat_normal},                                \
        {"gate_" #format "_neat_sharp", gate_##format##_neat_sharp},                              \
        {"gate_" #format "_neat_rounded", gate_##format##_neat_rounded},                          \
        {"gate_" #format "_empty", gate_##format##_empty},                                        \
        {"gate_" #format "_perforations_a", gate_##format##_perforations_a},                      \
        {"gate_" #format "_perforations_b", gate_##format##_perforations_b},
        GATE(super_8mm_133) GATE(standard_16mm_137) GATE(super_16mm_166) GATE(ultra_16mm_185)
            GATE(academy_super_35mm_137) GATE(widescreen_35mm_185) GATE(ultra_panavision_65mm_276)
#undef GATE
    };
    return map;
}

TEST(ImageSets, EachSetIsAHeapCopyOfItsEntriesInOrder)
{
    for (const embedded_set& stored : velgrane::assets::embedded_sets()) {
        if (stored.name.starts_with("false_color_"))
            continue; // tables, not sets
        SCOPED_TRACE(std::string(stored.name));
        const auto accessor = accessors().find(std::string(stored.name));
        ASSERT_NE(accessor, accessors().end());
        const image_set& set = accessor->second();
        ASSERT_EQ(set.size(), stored.entries.size());
        for (std::size_t i = 0; i < set.size(); ++i) {
            const auto bytes = stored.entries[i].bytes();
            ASSERT_EQ(set[i].size(), bytes.size()) << "element " << i;
            // Equal bytes at another address show that the set holds a copy and not a view of the
            // program's data. The sizes are asserted first, since the comparison below runs over
            // the length of the copy and takes the stored bytes on trust of that length.
            ASSERT_NE(set[i].data(), bytes.data()) << "element " << i;
            ASSERT_TRUE(std::equal(set[i].begin(), set[i].end(), bytes.begin())) << "element " << i;
        }
        // Others rely on this identity: the catalogue test compares a layer's image pointer with
        // the address that an accessor returns.
        EXPECT_EQ(&accessor->second(), &set) << "a set is made once";
    }
}

// The formats that the catalogue gives the same images: they are stored again, byte for byte.
TEST(ImageSets, SharedGateImagesAreStoredAgainAsTheirOwnEntries)
{
    using namespace velgrane::assets;
    const std::vector<std::pair<const image_set*, const image_set*>> pairs{
        {&gate_super_16mm_166_perforations_a(), &gate_standard_16mm_137_perforations_a()},
        {&gate_super_16mm_166_perforations_b(), &gate_standard_16mm_137_perforations_b()},
        {&gate_ultra_16mm_185_perforations_a(), &gate_standard_16mm_137_perforations_a()},
        {&gate_ultra_16mm_185_perforations_b(), &gate_standard_16mm_137_perforations_b()},
        {&gate_academy_super_35mm_137_neat_normal(), &gate_standard_16mm_137_neat_normal()},
        {&gate_academy_super_35mm_137_neat_sharp(), &gate_standard_16mm_137_neat_sharp()},
        {&gate_academy_super_35mm_137_neat_rounded(), &gate_standard_16mm_137_neat_rounded()},
    };
    // Dereferenced, so the images are compared and not the addresses of the sets, which differ.
    for (const auto& [copy, original] : pairs)
        EXPECT_EQ(*copy, *original);
    // Sets that the catalogue does not share hold images of their own.
    EXPECT_NE(gate_super_16mm_166_neat_normal(), gate_standard_16mm_137_neat_normal());
    // Academy shares its three neat shapes with Standard 16mm but not its perforations, whose
    // strips are 791 pixels wide against 663.
    EXPECT_NE(gate_academy_super_35mm_137_perforations_a(), gate_standard_16mm_137_perforations_a());
}

TEST(FalseColorTables, ThreeClassesOfOneStoredImageEach)
{
    const std::vector<std::pair<const std::vector<velgrane::overlay::image_entry>*, std::string>> tables{
        {&velgrane::overlay::false_color_gradient_images(), "falsecolor_gradient"},
        {&velgrane::overlay::false_color_scale_images(), "falsecolor_scale"},
    };
    for (const auto& [table, stem] : tables) {
        SCOPED_TRACE(stem);
        ASSERT_EQ(table->size(), 3u);
        const char* classes[] = {"1k", "4k", "8k"};
        for (int i = 0; i < 3; ++i) {
            const auto& entry = (*table)[i];
            // The class number is the position in the table, so element 1 has resolution 1 and a
            // name ending in _4k. The stems are spelled falsecolor, unlike the stored sets, which
            // use false_color.
            EXPECT_EQ(entry.resolution, i);
            EXPECT_EQ(entry.name, stem + "_" + classes[i]);
            ASSERT_TRUE(velgrane::test::read_png_info({entry.data, entry.size}));
            // With both ends given, equal also compares the lengths, so an entry that is merely a
            // prefix of the first one fails.
            EXPECT_TRUE(std::equal(entry.data, entry.data + entry.size, (*table)[0].data, (*table)[0].data + (*table)[0].size));
        }
        EXPECT_NE((*table)[0].data, (*table)[1].data) << "each class is its own stored entry";
    }
}

} // namespace
