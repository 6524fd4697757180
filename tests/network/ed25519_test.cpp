#include "network/signing/curve.h"
#include "network/signing/ed25519.h"
#include "tests/network/hex.h"
#include "tests/network/openssl_ed25519.h"
#include "tools/service/signature_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace ed25519 {
namespace {

using velgrane::test::from_hex;
using velgrane::test::openssl_sign;
using velgrane::test::to_hex;
using velgrane::service::verify_ed25519;

// The text must be exactly 64 hex digits: the copy writes as many bytes as the text holds into a
// datum of 32.
Data<32> datum_from_hex(const std::string& hex)
{
    Data<32> d;
    const auto bytes = from_hex(hex);
    std::copy(bytes.begin(), bytes.end(), d.begin());
    return d;
}

// The pair as the service client builds it: from the text of the expanded key.
keys::Pair pair_from_text(const keys::Private& key)
{
    auto pair = keys::Pair::from_private(key.encode());
    EXPECT_TRUE(pair.has_value());
    // A failed read is already recorded by the check above; the default pair only lets the caller
    // carry on to its own checks.
    return pair.value_or(keys::Pair());
}

Digest digest_of(const std::string& text)
{
    return Digest([&](Digest::Calculator& c) { c.append(text); });
}

TEST(Ed25519Test, Rfc8032Section71TestsThroughTheExpandedKey)
{
    struct Vector {
        const char* secret;
        const char* public_key;
        const char* message;
        const char* signature;
    };
    const Vector vectors[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
            "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5"
            "f0595bbe24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
            "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
            "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2e"
            "aeb4302aeeb00d291612bb0c00"},
        {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
            "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
            "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15"
            "e9716ed28dc027beceea1ec40a"},
    };
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.public_key);
        const keys::Pair pair = pair_from_text(keys::Private::expand(datum_from_hex(v.secret)));
        EXPECT_EQ(to_hex(pair.public_key), v.public_key);
        // The vector's signature covers the message itself, so it is compared through
        // sign_message, which takes raw bytes.
        EXPECT_EQ(to_hex(curve::sign_message(pair, from_hex(v.message))), v.signature);

        // A digest signed through the toolkit verifies with the vector's public key.
        const Digest digest = digest_of(v.message);
        const auto signature = sign(pair, digest);
        ASSERT_TRUE(signature);
        const auto expected_public = from_hex(v.public_key);
        // A vector's size is known only at run time, so the 32-byte view is built by hand; its
        // count has to equal the fixed extent.
        EXPECT_TRUE(verify_ed25519(
            std::span<const unsigned char, 32>(expected_public.data(), 32), digest.bytes(), signature->bytes()));
    }
}

// Ed25519 is deterministic: for any secret the expanded-key path must give OpenSSL's bytes.
TEST(Ed25519Test, RandomSeedsSignLikeOpenSsl)
{
    // Collects the seeds to show that the generator does not repeat itself: 200 rounds have to
    // leave 200 distinct entries.
    std::set<std::string> seen;
    for (int round = 0; round < 200; ++round) {
        const auto seed = Seed::generate();
        ASSERT_TRUE(seed.has_value()) << seed.error().message();
        seen.insert(to_hex(*seed));
        const keys::Pair pair = pair_from_text(keys::Private::expand(*seed));
        const Digest digest = digest_of("request " + std::to_string(round));

        // OpenSSL starts from the seed and the toolkit from the expanded key, so equal bytes
        // confirm the expansion as well as the signing.
        const auto reference = openssl_sign(seed->bytes(), digest.bytes());
        ASSERT_TRUE(reference.has_value());
        EXPECT_EQ(to_hex(pair.public_key), to_hex(reference->first));
        const auto signature = sign(pair, digest);
        ASSERT_TRUE(signature);
        // Fatal, so the test stops at the first round that differs.
        ASSERT_EQ(to_hex(*signature), to_hex(reference->second)) << "round " << round;
    }
    EXPECT_EQ(seen.size(), 200u);
}

// The toolkit never clamps: a stored scalar with bit 255 set must still give a public key that
// matches its signatures.
TEST(Ed25519Test, ScalarWithTopBitSetSignsCorrectly)
{
    // The fixed seed gives the same keys on every run, so a failure can be repeated.
    std::mt19937 random(3);
    std::vector<keys::Private> keys_to_try;
    keys::Private all_ones;
    // The extreme case: every bit is set, including those that clamping would clear.
    all_ones.fill(0xff);
    keys_to_try.push_back(all_ones);
    for (int i = 0; i < 20; ++i) {
        keys::Private key;
        for (auto& b : key) {
            b = static_cast<unsigned char>(random());
        }
        // The scalar is stored low byte first, so byte 31 is its highest and 0x80 there is bit 31
        // * 8 + 7 = 255. Setting it makes sure that each random key exercises this case.
        key[31] |= 0x80;
        keys_to_try.push_back(key);
    }
    for (const auto& key : keys_to_try) {
        SCOPED_TRACE(to_hex(key));
        const keys::Pair pair = pair_from_text(key);
        const Digest digest = digest_of("top bit");
        const auto signature = sign(pair, digest);
        ASSERT_TRUE(signature);
        EXPECT_TRUE(verify_ed25519(pair.public_key.bytes(), digest.bytes(), signature->bytes()));

        // The same signature has to fail for another digest, which rules out a check that accepts
        // everything.
        const Digest other = digest_of("another message");
        EXPECT_FALSE(verify_ed25519(pair.public_key.bytes(), other.bytes(), signature->bytes()));
    }
}

TEST(Ed25519Test, PublicKeyFromText)
{
    const auto seed = Seed::generate();
    ASSERT_TRUE(seed.has_value());
    const keys::Pair pair = pair_from_text(keys::Private::expand(*seed));
    const auto read = keys::Public::from_text(pair.public_key.encode());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, pair.public_key);
    // The text of a private key must be refused here, so that mixing up the two is noticed.
    EXPECT_FALSE(keys::Public::from_text(pair.private_key.encode()).has_value());
}

} // namespace
} // namespace ed25519
