/*
 * Checks the base58 text form of byte strings in layers: the plain codec against known vectors,
 * the checksum, the checked form with its four extra bytes, and the fixed-size data and key pairs
 * read from such text. A failed read gives false or an empty optional and reports through an error
 * handler, so the failure tests compare the result with what a recording handler saw. The last
 * tests cover the error codes themselves, which must stay readable after the call that reported
 * them.
 */
#include "network/signing/base58.h"
#include "network/signing/crc32.h"
#include "network/signing/ed25519.h"
#include "tests/network/hex.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace ed25519 {
namespace {

using velgrane::test::from_hex;

// What a handler saw of the one report it got.
struct Reported {
    int calls = 0;
    int value = 0;
    std::string category;
    std::string message;

    // The handler writes through this, so the Reported must outlive it and stay in place. The
    // texts are copied during the call, and calls shows a missing or repeated report.
    ErrorHandler handler()
    {
        return [this](const std::error_code& code) {
            ++calls;
            value = code.value();
            category = code.category().name();
            message = code.message();
        };
    }
};

// Leading zero bytes become one '1' each and the rest is a big-endian number in base 58: 0x61 is
// 97 = 1 * 58 + 39, the digits '2' and 'g'.
TEST(Base58Test, PlainBitcoinVectors)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"61", "2g"},
        {"626262", "a3gV"},
        {"636363", "aPEr"},
        {"73696d706c792061206c6f6e6720737472696e67", "2cFupjhnEsSn59qHXstmK2ffpLv2"},
        {"00eb15231dfceb60925886b67d065299925915aeb172c06647", "1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L"},
        {"516b6fcd0f", "ABnLTmg"},
        {"bf4f89001e670274dd", "3SEo3LWLoPntC"},
        {"572e4794", "3EFU7m"},
        {"ecac89cad93923c02321", "EJDM8drfXA6uyA"},
        {"10c8511e", "Rt5zm"},
        {"00000000000000000000", "1111111111"},
    };
    for (const auto& [hex, text] : cases) {
        SCOPED_TRACE(text);
        const auto bytes = from_hex(hex);
        EXPECT_EQ(base58::encode(bytes), text);
        const auto decoded = base58::decode(text);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, bytes);
    }
}

// 0xCBF43926 is the standard check value of CRC-32 for these nine digits.
TEST(Base58Test, Crc32OfTheCheckString)
{
    const std::string nine = "123456789";
    EXPECT_EQ(crc32(std::span(reinterpret_cast<const unsigned char*>(nine.data()), nine.size())), 0xCBF43926u);
    EXPECT_EQ(crc32({}), 0u);
}

TEST(Base58Test, CheckedTextExamples)
{
    const std::vector<unsigned char> abc = {'a', 'b', 'c'};
    EXPECT_EQ(base58::encode_check(abc), "4h3c9MLkUL");

    const Data<32> zero;
    const std::string text = zero.encode();
    // Each zero byte gives a '1'; the six characters after them carry the four check bytes.
    EXPECT_EQ(text, std::string(32, '1') + "5RyRTN");
    Data<32> back;
    // A non-zero fill first, so the comparison with zero proves that decode wrote the bytes.
    back.fill(7);
    ASSERT_TRUE(back.decode(text));
    EXPECT_EQ(back, zero);
    EXPECT_TRUE(zero.validate());
}

// Leading zero bytes map to leading '1's and back, whatever the length.
TEST(Base58Test, CheckedRoundTripKeepsLeadingZeros)
{
    // A fixed seed repeats the same bytes on each run.
    std::mt19937 random(20240611);
    for (std::size_t length = 0; length <= 70; ++length) {
        for (std::size_t zeros = 0; zeros <= std::min<std::size_t>(length, 3); ++zeros) {
            std::vector<unsigned char> bytes(length);
            for (std::size_t i = zeros; i < length; ++i) {
                // Drawn from 1 to 255, so the count of leading zeros is exactly the one chosen by
                // the loop.
                bytes[i] = static_cast<unsigned char>(random() % 255 + 1);
            }
            const std::string text = base58::encode_check(bytes);
            const auto decoded = base58::decode_check(text);
            ASSERT_TRUE(decoded.has_value()) << text;
            EXPECT_EQ(*decoded, bytes) << text;
        }
    }
}

TEST(Base58Test, TextLengthsOfKeysAndSignatures)
{
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        Data<32> small;
        Data<64> large;
        for (auto& b : small) {
            b = static_cast<unsigned char>(random());
        }
        for (auto& b : large) {
            b = static_cast<unsigned char>(random());
        }
        // A zero first byte would shorten the number and break the lower bounds. With it non-zero,
        // 32 + 4 bytes need 48 to 50 base 58 digits and 64 + 4 bytes need 92 or 93.
        small[0] = large[0] = static_cast<unsigned char>(random() % 255 + 1);
        EXPECT_GE(small.encode().size(), 48u);
        EXPECT_LE(small.encode().size(), 50u);
        EXPECT_GE(large.encode().size(), 92u);
        EXPECT_LE(large.encode().size(), 93u);
        EXPECT_TRUE(small.validate());
        EXPECT_TRUE(large.validate());
    }
}

TEST(Base58Test, WhiteSpaceAroundTheTextIsAccepted)
{
    Data<32> datum;
    datum.fill(0x5a);
    const std::string text = datum.encode();
    Data<32> read;
    // Between them the two ends hold all six ASCII white space characters.
    ASSERT_TRUE(read.decode(" \t\n" + text + "\r\n\v\f "));
    EXPECT_EQ(read, datum);
}

TEST(Base58Test, MalformedTextsFailWithCode1000)
{
    Data<32> datum;
    datum.fill(0x33);
    const std::string good = datum.encode();
    std::string bad_check = good;
    // The replacement always differs from the old character and stays in the alphabet, so the text
    // still reads as base58 and only the check can reject it.
    bad_check.back() = bad_check.back() == '2' ? '3' : '2';

    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"only white space", "  \t "},
        {"space inside", good.substr(0, 10) + " " + good.substr(10)},
        {"digit zero", good.substr(0, 5) + "0" + good.substr(6)},
        {"capital O", good.substr(0, 5) + "O" + good.substr(6)},
        {"capital I", good.substr(0, 5) + "I" + good.substr(6)},
        {"small l", good.substr(0, 5) + "l" + good.substr(6)},
        {"non-ASCII byte", good.substr(0, 5) + "\xc3\xa9" + good.substr(6)},
        {"wrong check", bad_check},
        {"fewer than four bytes", "2g"},
    };
    for (const auto& [label, text] : cases) {
        SCOPED_TRACE(label);
        Data<32> target;
        // A recognisable content, so the last comparison shows that a failed decode leaves the
        // target as it was.
        target.fill(9);
        const Data<32> before = target;
        Reported reported;
        EXPECT_FALSE(target.decode(text, reported.handler()));
        EXPECT_EQ(reported.calls, 1);
        EXPECT_EQ(reported.value, 1000);
        EXPECT_EQ(reported.category, "base58 error");
        EXPECT_EQ(reported.message, "base58 check string decode error");
        EXPECT_EQ(target, before);
    }
}

TEST(Base58Test, WrongSizeFailsWithCode1001)
{
    Data<32> small;
    small.fill(1);
    Data<64> large;
    Reported reported;
    // The text itself is sound and passes its check; only the size differs, which is why the code
    // is 1001 and not 1000. The message gives the decoded size first, then the expected one.
    EXPECT_FALSE(large.decode(small.encode(), reported.handler()));
    EXPECT_EQ(reported.calls, 1);
    EXPECT_EQ(reported.value, 1001);
    EXPECT_EQ(reported.message, "size of decoded vector is not equal to expected size: 32 <> 64");
    EXPECT_EQ(large, Data<64>());
}

TEST(Base58Test, EmptyPrivateKeyFailsWithCode1002)
{
    Reported reported;
    // An empty text has its own code here, while Data's decode reports the same empty text as
    // 1000.
    EXPECT_FALSE(keys::Pair::from_private("", reported.handler()).has_value());
    EXPECT_EQ(reported.calls, 1);
    EXPECT_EQ(reported.value, 1002);
    EXPECT_EQ(reported.category, "base58 error");
    EXPECT_EQ(reported.message, "private keyis empty");

    // A key text that is not one is the decoding failure, reported once.
    Reported bad;
    EXPECT_FALSE(keys::Pair::from_private("not a key", bad.handler()).has_value());
    EXPECT_EQ(bad.calls, 1);
    EXPECT_EQ(bad.value, 1000);
}

// An error_code holds a number and a pointer to its category, and the message comes from the
// category. The categories must therefore outlive the calls, and a later failure must not change
// the text of an earlier one.
TEST(Base58Test, AKeptCodeStillReadsItsOwnFailure)
{
    std::vector<std::error_code> kept;
    const ErrorHandler keep = [&](const std::error_code& code) { kept.push_back(code); };
    Data<32> small;
    small.fill(1);
    Data<64> large;
    EXPECT_FALSE(large.decode(small.encode(), keep));
    EXPECT_FALSE(keys::Pair::from_private("", keep).has_value());
    EXPECT_FALSE(large.decode("not base58", keep));
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].message(), "size of decoded vector is not equal to expected size: 32 <> 64");
    EXPECT_EQ(kept[1].message(), "private keyis empty");
    EXPECT_EQ(kept[2].message(), "base58 check string decode error");
    for (const auto& code : kept) {
        EXPECT_STREQ(code.category().name(), "base58 error");
    }
    // Two reports of one failure are equal codes.
    EXPECT_FALSE(large.decode("not base58", keep));
    // Equality of error codes compares the value and the category's address, so both reports must
    // refer to the same category object, not to two with equal text.
    EXPECT_EQ(kept[3], kept[2]);
}

// Without a detail the category has a text of its own for each code; with one, the detail replaces
// it. System codes such as EINVAL get the generic text either way.
TEST(Base58Test, CategoryTexts)
{
    const error_category plain;
    EXPECT_EQ(plain.message(1001), "unexpected data size ");
    EXPECT_EQ(plain.message(1002), "data is empty");
    EXPECT_EQ(plain.message(EINVAL), std::generic_category().message(EINVAL));
    const error_category detailed("detail");
    EXPECT_EQ(detailed.message(1000), "detail");
    EXPECT_EQ(detailed.message(EINVAL), std::generic_category().message(EINVAL));
}

} // namespace
} // namespace ed25519
