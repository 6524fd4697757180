/*
 * Checks sha3_256 and sha512 against known answers, and the Digest class against sha3_256. A
 * Digest is built from a callback that appends values to a Calculator, and it has to equal the
 * SHA3-256 of all the appended bytes in order. The later tests therefore write down the expected
 * bytes and hash them directly, with no further known answers needed.
 */
#include "network/signing/digest.h"
#include "network/signing/hash.h"
#include "tests/network/hex.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ed25519 {
namespace {

using velgrane::test::from_hex;
using velgrane::test::to_hex;

// The span does not own its bytes, so the string has to outlive it. A temporary built from a
// literal lasts until the end of the full expression, which is enough for a direct hash call.
std::span<const unsigned char> bytes_of(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

const std::string long_sha3_message = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// These 112 bytes make the padding spill over: SHA-512 adds at least one byte and a 16-byte
// length, 129 in all, so a second 128-byte block is needed.
const std::string long_sha512_message = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmno"
                                        "pqklmnopqrlmnopqrsmnopqrstnopqrstu";

TEST(DigestTest, Sha3And512FipsVectors)
{
    const std::pair<std::string, const char*> sha3[] = {
        {"", "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
        {"abc", "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
        {long_sha3_message, "41c0dba2a9d6240849100376a8235e2c82e1b9998a999e21db32dd97496d3376"},
    };
    for (const auto& [message, expected] : sha3) {
        EXPECT_EQ(to_hex(sha3_256(bytes_of(message))), expected) << message;
        const Digest digest([&](Digest::Calculator& c) {
            // For the empty message nothing is appended, which shows that an untouched calculator
            // gives the hash of empty input.
            if (!message.empty()) {
                c.append(message);
            }
        });
        EXPECT_EQ(to_hex(digest), expected) << message;
    }

    const std::pair<std::string, const char*> sha2[] = {
        {"", "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd"
             "47417a81a538327af927da3e"},
        {"abc", "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d"
                "4423643ce80e2a9ac94fa54ca49f"},
        {long_sha512_message, "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b"
                              "99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
    };
    for (const auto& [message, expected] : sha2) {
        EXPECT_EQ(to_hex(sha512(bytes_of(message))), expected) << message;
    }
}

TEST(DigestTest, AppendsConcatenate)
{
    // Nothing such as a length or a separator may come between two appends, or signatures built
    // from several parts would not match the service's.
    const Digest two([](Digest::Calculator& c) {
        c.append(std::string("token-"));
        c.append(std::string("cuid"));
    });
    EXPECT_EQ(to_hex(two), to_hex(sha3_256(bytes_of("token-cuid"))));
}

// Each alternative of the value feeds exactly its bytes, integers in the chosen order.
TEST(DigestTest, ValueAlternativesFeedTheirBytes)
{
    Data<32> d32;
    Data<64> d64;
    // The values stay within a byte, up to 63 * 3 = 189 in one and from 200 down to 169 in the
    // other. No two bytes of a datum are equal, so a reordered or shortened feed changes the hash.
    for (std::size_t i = 0; i < d64.size(); ++i) {
        d64[i] = static_cast<unsigned char>(i * 3);
        if (i < d32.size()) {
            d32[i] = static_cast<unsigned char>(200 - i);
        }
    }
    struct Case {
        const char* label;
        int byte_order;
        Digest::Calculator::Value value;
        std::vector<unsigned char> fed;
    };
    // Order 0 puts the low byte first and order 1 the high byte. The negative case follows two's
    // complement: -2 in 16 bits is 0xfffe and is fed as fe, ff. The explicit integer types select
    // the alternative and with it the number of bytes.
    const Case cases[] = {
        {"signed byte", 0, std::int8_t(-1), {0xff}},
        {"unsigned byte", 0, std::uint8_t(0x7f), {0x7f}},
        {"16 bits, low first", 0, std::int16_t(0x0102), {0x02, 0x01}},
        {"16 bits, high first", 1, std::int16_t(0x0102), {0x01, 0x02}},
        {"32 bits, low first", 0, std::int32_t(0x01020304), {0x04, 0x03, 0x02, 0x01}},
        {"32 bits, high first", 1, std::int32_t(0x01020304), {0x01, 0x02, 0x03, 0x04}},
        {"negative 16 bits", 0, std::int16_t(-2), {0xfe, 0xff}},
        {"string without terminator", 0, std::string("ab"), {'a', 'b'}},
        {"byte vector", 0, std::vector<unsigned char>{0, 1, 0}, {0, 1, 0}},
        {"32-byte datum", 0, d32, std::vector<unsigned char>(d32.begin(), d32.end())},
        {"64-byte datum", 0, d64, std::vector<unsigned char>(d64.begin(), d64.end())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts at a value that is neither order, so the check for 0 below cannot pass unless the
        // callback ran.
        int initial_order = -1;
        const Digest digest([&](Digest::Calculator& calculator) {
            initial_order = calculator.get_byte_order();
            calculator.set_byte_order(c.byte_order);
            EXPECT_EQ(calculator.get_byte_order(), c.byte_order);
            calculator.append(c.value);
        });
        EXPECT_EQ(initial_order, 0);
        EXPECT_EQ(to_hex(digest), to_hex(sha3_256(c.fed)));
    }
}

TEST(DigestTest, ExceptionFromTheFillPropagates)
{
    // The throw comes after some input was taken. Since the constructor does not complete, no
    // Digest of the partial input can exist.
    EXPECT_THROW(Digest([](Digest::Calculator& c) {
        c.append(std::string("partial"));
        throw std::runtime_error("fill failed");
    }),
        std::runtime_error);
}

} // namespace
} // namespace ed25519
