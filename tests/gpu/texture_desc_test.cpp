/*
 * Pins down a texture description as plain data, with no queue or image involved. Each test fills
 * in only the fields it is about and leaves the rest at their defaults. The length function is
 * handed a descriptor and gives either a byte count or a result that tests false.
 */
#include "gpu/texture_desc.h"

#include <gtest/gtest.h>

#include <limits>

namespace velgrane {
namespace {

TEST(TextureDesc, DefaultsDescribeAnEmptyFloatImage)
{
    const TextureDesc desc;
    EXPECT_EQ(desc.width, 0u);
    EXPECT_EQ(desc.height, 0u);
    EXPECT_EQ(desc.depth, 1u);
    EXPECT_EQ(desc.channels, 4u);
    EXPECT_EQ(desc.pixel_format, TextureDesc::rgba32float);
    EXPECT_EQ(desc.type, TextureDesc::type_2d);
    EXPECT_EQ(desc.mem_flags, 1u);
    EXPECT_EQ(desc.label, "");
}

TEST(TextureDesc, EqualityIgnoresOnlyTheLabel)
{
    TextureDesc base;
    base.width = 64;
    base.height = 36;
    TextureDesc labelled = base;
    labelled.label = "other";
    EXPECT_TRUE(base == labelled);

    // Every call starts from a fresh copy of base, so exactly one field differs and a field left
    // out of the comparison cannot hide behind another.
    auto differs = [&](auto change) {
        TextureDesc other = base;
        change(other);
        return base != other;
    };
    EXPECT_TRUE(differs([](TextureDesc& d) { d.width = 65; }));
    EXPECT_TRUE(differs([](TextureDesc& d) { d.height = 37; }));
    EXPECT_TRUE(differs([](TextureDesc& d) { d.depth = 2; }));
    EXPECT_TRUE(differs([](TextureDesc& d) { d.channels = 3; }));
    EXPECT_TRUE(differs([](TextureDesc& d) { d.pixel_format = TextureDesc::rgba16float; }));
    EXPECT_TRUE(differs([](TextureDesc& d) { d.type = TextureDesc::type_3d; }));
    EXPECT_TRUE(differs([](TextureDesc& d) { d.mem_flags = 8; }));
}

TEST(TextureDesc, ByteLengthCountsChannelsOfTheFormat)
{
    struct Case {
        TextureDesc::PixelFormat format;
        std::size_t length;
    };
    for (const auto& c : {Case{TextureDesc::rgba16float, 1920u * 1080 * 4 * 2},
             Case{TextureDesc::rgba32float, 1920u * 1080 * 4 * 4},
             Case{TextureDesc::rgba8uint, 1920u * 1080 * 4}, Case{TextureDesc::rgba16uint, 1920u * 1080 * 8},
             Case{TextureDesc::rgba32uint, 1920u * 1080 * 16}}) {
        TextureDesc desc;
        desc.width = 1920;
        desc.height = 1080;
        desc.pixel_format = c.format;
        EXPECT_EQ(texture_byte_length(desc), c.length) << c.format;
    }
}

TEST(TextureDesc, ByteLengthRefusesUnknownFormatsAndOverflow)
{
    TextureDesc desc;
    desc.width = 16;
    desc.height = 16;
    // At 16 x 16 nothing can overflow, so this refusal can only come from the format.
    desc.pixel_format = static_cast<TextureDesc::PixelFormat>(5);
    EXPECT_FALSE(texture_byte_length(desc));

    desc.pixel_format = TextureDesc::rgba32float;
    // 2^40 * 2^20 is 2^60 texels, which still fits 64 bits. The 16 bytes of each texel bring it to
    // 2^64, where unchecked arithmetic would wrap to 0.
    desc.width = std::uint64_t{1} << 40;
    desc.height = std::uint64_t{1} << 20;
    EXPECT_FALSE(texture_byte_length(desc));
}

} // namespace
} // namespace velgrane
