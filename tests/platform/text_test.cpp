/*
 * Converts text between UTF-8 and wide strings both ways, reads environment variables and opens
 * files at non-ASCII paths, comparing the results with fixed byte sequences. Malformed text is
 * expected to come back as an empty string, so a caller cannot tell it from empty input.
 */
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace velgrane::platform {
namespace {

TEST(TextTest, ConversionsRoundTrip)
{
    EXPECT_TRUE(utf8_to_wide("").empty());
    EXPECT_TRUE(wide_to_utf8(L"").empty());
    EXPECT_TRUE(utf8_to_wide(nullptr).empty());
    // The letters, é, the euro sign and U+1F39E take one, two, three and four bytes in UTF-8.
    const std::string text = "Grain \xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9e";
    const std::wstring wide = utf8_to_wide(text);
    EXPECT_EQ(wide, (std::wstring{L'G', L'r', L'a', L'i', L'n', L' ', 0xe9, L't', 0xe9, L' ', 0x20ac, L' ',
                                  static_cast<wchar_t>(0x1f39e)}));
    EXPECT_EQ(wide_to_utf8(wide), text);
}

TEST(TextTest, InvalidUtf8GivesEmpty)
{
    // In order: a byte UTF-8 does not use, a two-byte sequence cut short, an overlong slash, the
    // surrogate U+D800 and a three-byte sequence cut short.
    for (const std::string bad : {"\xff", "a\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xe2\x82"}) {
        EXPECT_TRUE(utf8_to_wide(bad).empty()) << bad.size();
    }
    // One past U+10FFFF, the last code point.
    EXPECT_TRUE(wide_to_utf8(std::wstring{static_cast<wchar_t>(0x110000)}).empty());
}

TEST(TextTest, GetEnvUnsetAndEmptyAreEmpty)
{
    ::unsetenv("VELGRANE_TEXT_TEST_VAR");
    EXPECT_EQ(get_env("VELGRANE_TEXT_TEST_VAR"), "");
    ::setenv("VELGRANE_TEXT_TEST_VAR", "", 1);
    EXPECT_EQ(get_env("VELGRANE_TEXT_TEST_VAR"), "");
    ::setenv("VELGRANE_TEXT_TEST_VAR", "d\xc3\xa9j\xc3\xa0", 1);
    EXPECT_EQ(get_env("VELGRANE_TEXT_TEST_VAR"), "d\xc3\xa9j\xc3\xa0");
}

TEST(TextTest, StreamsOpenNonAsciiPaths)
{
    const auto dir = std::filesystem::temp_directory_path() / "velgrane-text-test";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "pr\xc3\xa9sentation.txt").string();
    {
        utf8::ofstream out(path, std::ios::binary);
        ASSERT_TRUE(out.is_open());
        out << "film";
    }
    utf8::ifstream in(path);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "film");
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace velgrane::platform
