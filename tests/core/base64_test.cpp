/*
 * Checks the Base64 codec from both ends: tables fix the exact encoded text and the decoding of
 * damaged input, and a round trip joins the two. Decoding skips CR and LF, so the round trip
 * cannot notice a misplaced line break; the exact strings and sizes in the encoding tests guard
 * the layout.
 */
#include "gpu/core/base64.h"

#include <gtest/gtest.h>

namespace velgrane {
namespace {

struct EncodeCase {
    std::string input;
    int line_length;
    std::string expected;
};

// RFC 4648 section 10 vectors, with this codec's line-break rule: a CR LF follows the last group
// when the input length is a multiple of 3.
TEST(Base64Test, EncodeVectors)
{
    const EncodeCase cases[] = {
        {"", 76, ""},
        {"f", 76, "Zg=="},
        {"fo", 76, "Zm8="},
        {"foo", 76, "Zm9v\r\n"},
        {"foob", 76, "Zm9vYg=="},
        {"fooba", 76, "Zm9vYmE="},
        {"foobar", 76, "Zm9vYmFy\r\n"},
        {"abc", 76, "YWJj\r\n"},
        {"ab", 76, "YWI="},
        {"a", 76, "YQ=="},
        {"abcdef", 3, "YWJj\r\nZGVm\r\n"},
        {"abcde", 8, "YWJjZGU=\r\n"},
        {"abcdefg", 8, "YWJjZGVm\r\nZw=="},
        {"abcdefg", 0, "YWJj\r\nZGVm\r\nZw==\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " / " + std::to_string(c.line_length));
        EXPECT_EQ(base64::encode(c.input, c.line_length), c.expected);
    }
}

TEST(Base64Test, LinesOf76Characters)
{
    // 57 bytes are 19 groups of 3, so 19 * 4 = 76 characters fill one line, and a single CR LF
    // makes 78. One more byte adds a padded group of 4 with no break after it: 82.
    const std::string line57(57, 'x');
    const std::string encoded57 = base64::encode(line57, 76);
    ASSERT_EQ(encoded57.size(), 78u);
    EXPECT_EQ(encoded57.substr(76), "\r\n");

    const std::string encoded58 = base64::encode(line57 + "y", 76);
    ASSERT_EQ(encoded58.size(), 82u);
    EXPECT_EQ(encoded58.substr(0, 78), encoded57);
    EXPECT_EQ(encoded58.substr(78), "eQ==");

    // A last partial group that completes a line still ends it.
    const std::string encoded56 = base64::encode(std::string(56, 'x'), 76);
    EXPECT_EQ(encoded56.substr(encoded56.size() - 3), "=\r\n");
}

struct DecodeCase {
    std::string input;
    std::string expected;
};

TEST(Base64Test, DecodeIsTolerant)
{
    // Padding is skipped and does not end the input: YQ==YQ== decodes as YQYQ, whose values 24,
    // 16, 24, 16 pack into the bytes 97, 6, 16.
    const DecodeCase cases[] = {
        {"YWJj\r\n", "abc"},
        {"YW\r\nJj", "abc"},
        {"YWI=", "ab"},
        {"YWI", "ab"},
        {"Y", ""},
        {"", ""},
        {"YQ==YQ==", std::string{97, 6, 16}},
        {"Y#W-J\xc3\xa9j", "abc"},
        {"Zm9v YmFy", "foobar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(base64::decode(c.input), c.expected);
        // The output starts filled, so a decoder that appended to it instead of replacing its
        // contents would fail.
        std::vector<std::uint8_t> out{1, 2, 3};
        base64::decode(std::vector<std::uint8_t>(c.input.begin(), c.input.end()), out);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected);
    }
}

TEST(Base64Test, RoundTripOfEveryLengthAndByte)
{
    std::string bytes;
    // At step n the input holds n bytes. The factor 37 is odd, so the first 256 bytes take every
    // value once.
    for (int n = 0; n < 300; ++n) {
        for (int line : {76, 4, 1}) {
            EXPECT_EQ(base64::decode(base64::encode(bytes, line)), bytes) << n << " " << line;
        }
        bytes.push_back(static_cast<char>((n * 37 + 11) & 0xff));
    }
}

} // namespace
} // namespace velgrane
