#include "gpu/core/string_hash.h"

#include <gtest/gtest.h>

namespace velgrane {
namespace {

// Published FNV-1a 64 test values.
TEST(StringHashTest, PublishedVectors)
{
    const std::pair<std::string_view, std::uint64_t> cases[] = {
        {"", 0xcbf29ce484222325ull},
        {"a", 0xaf63dc4c8601ec8cull},
        {"b", 0xaf63df4c8601f1a5ull},
        {"foobar", 0x85944171f73967e8ull},
        {"chongo was here!\n", 0x46810940eff5f915ull},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(hash::fnv1a(text), expected) << text;
    }
    static_assert(hash::fnv1a("") == 14695981039346656037ull);
}

TEST(StringHashTest, BytesAboveAsciiAreUnsigned)
{
    // 0xff as a signed char would xor in 0xffffffffffffffff and change every bit above the low byte.
    const std::uint64_t expected = (0xcbf29ce484222325ull ^ 0xffull) * 0x100000001b3ull;
    EXPECT_EQ(hash::fnv1a("\xff"), expected);
}

TEST(StringHashTest, ValueHashUsesLittleEndianBytes)
{
    const std::string bytes("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    EXPECT_EQ(hash::fnv1a_u64(0x0807060504030201ull), hash::fnv1a(bytes));
    EXPECT_EQ(hash::fnv1a_u64(0), hash::fnv1a(std::string(8, '\0')));
}

} // namespace
} // namespace velgrane
