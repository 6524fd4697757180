/*
 * Checks the Blowfish cipher block by block against published vectors, then its payload encryption
 * against a CBC chain assembled here from single blocks. A Blowfish object keeps its chain between
 * successful encrypt and decrypt calls, so payloads must be decrypted in the order they were
 * encrypted, and a test that needs the zero vector takes a new object. Cipher calls return an
 * Error that tests false on success, and the failures tested here carry code 604. The last test
 * covers the payload key, both as parsed text and as read from the environment.
 */
#include "platform/blowfish.h"

#include "platform/hex.h"
#include "tests/platform/support/test_support.h"

#include <gtest/gtest.h>

#include <numeric>

namespace velgrane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The decoded value is dereferenced unchecked, so only valid hex text may be passed.
Bytes from_hex(const std::string& text) { return *platform::hex::decode(text); }

// Counts upwards from first, so a shifted, lost or repeated byte shows in a comparison:
// sequence(3, 100) is 100, 101, 102.
Bytes sequence(std::size_t n, std::uint8_t first = 1)
{
    Bytes bytes(n);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

const Bytes test_key = from_hex("00112233445566778899aabbccddeeff0123456789abcdeffedcba9876543210");

// One CBC stream from the zero vector over blocks built with the block function alone.
Bytes cbc_by_blocks(Blowfish& cipher, const Bytes& padded)
{
    // The input must be whole blocks, as each step reads eight bytes. The chain is local and
    // starts at zero on every call, whatever was enciphered before with the same cipher.
    Bytes out;
    std::uint32_t chain_l = 0, chain_r = 0;
    for (std::size_t at = 0; at < padded.size(); at += 8) {
        std::uint32_t l = 0, r = 0;
        // Halves are read with the most significant byte first: 01 02 03 04 becomes 0x01020304.
        for (int i = 0; i < 4; ++i) {
            l = (l << 8) | padded[at + i];
            r = (r << 8) | padded[at + 4 + i];
        }
        // CBC mixes the previous cipher block into the plain one before enciphering. For the first
        // block that is zero and changes nothing.
        l ^= chain_l;
        r ^= chain_r;
        EXPECT_FALSE(cipher.encrypt_block(l, r));
        chain_l = l;
        chain_r = r;
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(l >> (24 - 8 * i)));
        }
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(r >> (24 - 8 * i)));
        }
    }
    return out;
}

Bytes padded(Bytes bytes)
{
    // n runs from 1 to 8 and never 0, so the last byte always tells how much to strip. Five bytes
    // gain three bytes of value 3; eight bytes gain a full block of value 8.
    const std::size_t n = 8 - bytes.size() % 8;
    bytes.insert(bytes.end(), n, static_cast<std::uint8_t>(n));
    return bytes;
}

TEST(BlowfishTest, PublishedVectorsThroughTheBlockFunction)
{
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const std::string long_key = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
    // Key lengths run from 4 to 24 bytes, so a key cut or extended to a fixed size would give
    // wrong results.
    const Vector vectors[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        // Keys longer than the library's default length of 16 bytes.
        {"F0E1D2C3", "FEDCBA9876543210", "BE1E639408640F05"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F", "FEDCBA9876543210", "93142887EE3BE15C"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F00", "FEDCBA9876543210", "03429E838CE2D14B"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
    };
    for (const Vector& v : vectors) {
        Blowfish cipher(from_hex(v.key));
        const Bytes plain = from_hex(v.plain);
        std::uint32_t l = (plain[0] << 24) | (plain[1] << 16) | (plain[2] << 8) | plain[3];
        std::uint32_t r = (plain[4] << 24) | (plain[5] << 16) | (plain[6] << 8) | plain[7];
        ASSERT_FALSE(cipher.encrypt_block(l, r)) << v.key;
        // Sixteen digits and the terminating null. The format pads with zeros and prints capitals,
        // as the table is written, so the strings compare directly.
        char text[17];
        std::snprintf(text, sizeof text, "%08X%08X", l, r);
        EXPECT_STREQ(text, v.cipher) << v.key;
        // Both calls work in place, so this starts from the cipher text just checked and must
        // restore the plain halves.
        ASSERT_FALSE(cipher.decrypt_block(l, r));
        std::snprintf(text, sizeof text, "%08X%08X", l, r);
        EXPECT_STREQ(text, v.plain) << v.key;
    }
}

TEST(BlowfishTest, PaddingAddsOneToEightBytes)
{
    // The lengths lie on both sides of block boundaries: 7 bytes give 8, 8 give 16, 9 give 16 and
    // 100 give 104.
    for (const std::size_t n : {0u, 1u, 7u, 8u, 9u, 16u, 100u}) {
        const Bytes plain = sequence(n);
        Blowfish encryptor(test_key);
        Bytes cipher;
        ASSERT_FALSE(encryptor.encrypt(plain, cipher));
        EXPECT_EQ(cipher.size(), (n / 8 + 1) * 8) << n;
        Blowfish reference(test_key);
        EXPECT_EQ(cipher, cbc_by_blocks(reference, padded(plain))) << n;

        Blowfish decryptor(test_key);
        // The stale byte shows that decrypt replaces the output instead of appending to it, even
        // when the plain text is empty.
        Bytes back{0xee};
        ASSERT_FALSE(decryptor.decrypt(cipher, back));
        EXPECT_EQ(back, plain) << n;
    }
    // A last byte of 0 is data, not padding.
    const Bytes zero_end{5, 6, 0};
    // The three bytes are padded with five bytes of value 5. Exactly those five must go, and the
    // zero before them must stay.
    Blowfish encryptor(test_key), decryptor(test_key);
    Bytes cipher, back;
    ASSERT_FALSE(encryptor.encrypt(zero_end, cipher));
    ASSERT_FALSE(decryptor.decrypt(cipher, back));
    EXPECT_EQ(back, zero_end);
}

TEST(BlowfishTest, ChainCarriesOverBetweenPayloads)
{
    // Padded, these take 24, 40 and 16 bytes, so the joined stream is 80 bytes long.
    const Bytes first = sequence(21), second = sequence(35, 100), third = sequence(8, 200);
    Blowfish encryptor(test_key);
    Bytes c1, c2, c3;
    ASSERT_FALSE(encryptor.encrypt(first, c1));
    ASSERT_FALSE(encryptor.encrypt(second, c2));
    ASSERT_FALSE(encryptor.encrypt(third, c3));

    // Two payloads through one object are one CBC stream over both padded payloads.
    Bytes joined = padded(first);
    const Bytes second_padded = padded(second), third_padded = padded(third);
    joined.insert(joined.end(), second_padded.begin(), second_padded.end());
    joined.insert(joined.end(), third_padded.begin(), third_padded.end());
    Blowfish reference(test_key);
    Bytes stream = c1;
    stream.insert(stream.end(), c2.begin(), c2.end());
    stream.insert(stream.end(), c3.begin(), c3.end());
    EXPECT_EQ(stream, cbc_by_blocks(reference, joined));

    // The same order as encryption is required: each payload's first block is unmasked with the
    // last cipher block of the payload before it.
    Blowfish decryptor(test_key);
    Bytes p1, p2, p3;
    ASSERT_FALSE(decryptor.decrypt(c1, p1));
    ASSERT_FALSE(decryptor.decrypt(c2, p2));
    ASSERT_FALSE(decryptor.decrypt(c3, p3));
    EXPECT_EQ(p1, first);
    EXPECT_EQ(p2, second);
    EXPECT_EQ(p3, third);

    // Deciphered on its own, the second payload loses only its first block.
    Blowfish fresh(test_key);
    Bytes alone;
    ASSERT_FALSE(fresh.decrypt(c2, alone));
    ASSERT_EQ(alone.size(), second.size());
    // The fresh object unmasks the first block with zero instead of the end of c1. Later blocks
    // need only cipher text within c2, and the padding sits in the last of them, so the call
    // succeeds with the right length.
    EXPECT_NE(Bytes(alone.begin(), alone.begin() + 8), Bytes(second.begin(), second.begin() + 8));
    EXPECT_EQ(Bytes(alone.begin() + 8, alone.end()), Bytes(second.begin() + 8, second.end()));
}

TEST(BlowfishTest, MalformedCipherTextIsReportedAndKeepsTheChain)
{
    Blowfish reference(test_key);
    // Enciphers a block with chosen final bytes from the zero vector. A decryptor whose chain is
    // still at zero recovers exactly those bytes, so the case reaches the padding check it is
    // named for.
    const auto block_of = [&](Bytes block) { return cbc_by_blocks(reference, block); };
    struct Case {
        const char* name;
        Bytes cipher;
    };
    // In the last case the final 3 claims three padding bytes, but they are 6, 2 and 3. Values 9
    // and 255 claim more than a block holds.
    const Case cases[] = {
        {"empty", {}},
        {"short block", sequence(7)},
        {"not whole blocks", sequence(12)},
        {"padding value 0", block_of({1, 2, 3, 4, 5, 6, 7, 0})},
        {"padding value 9", block_of({1, 2, 3, 4, 5, 6, 7, 9})},
        {"padding longer than the block", block_of(Bytes(8, 0xff))},
        {"padding bytes that differ", block_of({1, 2, 3, 4, 5, 6, 2, 3})},
    };
    const Bytes payload = sequence(19);
    Blowfish encryptor(test_key);
    Bytes good;
    ASSERT_FALSE(encryptor.encrypt(payload, good));

    // One decryptor serves all cases on purpose, since a new one for each would hide a chain moved
    // by a refused input.
    Blowfish decryptor(test_key);
    for (const Case& c : cases) {
        // The output starts filled, to show that a refusal empties it and leaves no old or partly
        // decrypted bytes.
        Bytes out{1, 2, 3};
        const Error error = decryptor.decrypt(c.cipher, out);
        EXPECT_EQ(error.value(), 604) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
    // None of the refused inputs moved the chain: the good payload still opens from the zero vector.
    Bytes out;
    ASSERT_FALSE(decryptor.decrypt(good, out));
    EXPECT_EQ(out, payload);
}

TEST(BlowfishTest, UnusableKeysAreReportedByEveryCall)
{
    // Blowfish keys have 4 to 56 bytes; the lengths 0, 3 and 57 fall just outside or are empty.
    // The constructor reports nothing, so the error has to come from each later call.
    for (const Bytes& key : {Bytes{}, Bytes(3, 1), Bytes(57, 1)}) {
        Blowfish cipher(key);
        Bytes out{1};
        EXPECT_EQ(cipher.encrypt(sequence(4), out).value(), 604) << key.size();
        EXPECT_TRUE(out.empty());
        // Eight bytes form a whole block, so the length alone gives no reason to refuse.
        EXPECT_EQ(cipher.decrypt(sequence(8), out).value(), 604) << key.size();
        std::uint32_t l = 1, r = 2;
        EXPECT_EQ(cipher.encrypt_block(l, r).value(), 604) << key.size();
    }
}

TEST(BlowfishTest, PayloadKeyComesFromTheEnvironment)
{
    const std::string text(64, 'a');
    // Upper and lower case digits are mixed and must decode to the same bytes as test_key.
    const auto parsed = parse_lut_payload_key("00112233445566778899AABBCCDDEEFF0123456789abcdeffedcba9876543210");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, test_key);
    // These have one digit too few, one too many, or the right length with characters that are not
    // hex. The colon directly follows 9 in ASCII, which catches a digit range that is one too
    // wide.
    for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(62, 'a') + "zz",
                                   std::string(62, 'a') + ":a", std::string()}) {
        EXPECT_EQ(parse_lut_payload_key(bad).error().value(), 604) << bad;
    }
    // The key is read once per process, so each reading happens in a child of its own.
    EXPECT_TRUE(test::in_child([&] {
        ::setenv("VELGRANE_LUT_KEY", text.c_str(), 1);
        // The variable has to be set before this first call, as the reading is kept. Each pair of
        // letters "aa" decodes to one byte 0xaa, 32 in all.
        const auto& key = lut_payload_key();
        return key && *key == Bytes(32, 0xaa);
    }));
    EXPECT_TRUE(test::in_child([&] {
        ::setenv("VELGRANE_LUT_KEY", "not a key", 1);
        // Repeated calls keep reporting the failure, and the message must not repeat the rejected
        // text, which could be a mistyped key.
        return !lut_payload_key() && lut_payload_key().error().value() == 604
            && lut_payload_key().error().message().find("not a key") == std::string::npos;
    }));
}

} // namespace
} // namespace velgrane
