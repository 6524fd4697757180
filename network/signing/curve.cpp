/*
 * Derives public keys and signs messages with a private key whose first 32 bytes are the secret
 * scalar and whose remaining bytes are the nonce prefix. Both entry points initialise libsodium,
 * reduce the scalar modulo the group order L and multiply the base point by it. Signing uses no
 * random input, so the same pair and message give the same signature.
 */
#include "network/signing/curve.h"

#include "network/signing/hash.h"

#include <openssl/crypto.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

namespace ed25519::curve {
namespace {

using Scalar = std::array<unsigned char, 32>;

void ensure_sodium()
{
    // The static runs the initialisation once, even with concurrent first callers. sodium_init
    // returns 1 when it was already done, hence the test for non-negative.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw std::runtime_error("libsodium could not be initialised");
    }
}

// Any 256-bit little-endian value mod L. The base multiplication below masks bit 255, so a stored
// scalar with that bit set must be reduced first; [s]B = [s mod L]B.
Scalar reduce(std::span<const unsigned char> value)
{
    // The library reduces 64-byte values: a hash fills the buffer, a 32-byte scalar is
    // zero-extended at its most significant end. A longer value would overrun it.
    unsigned char wide[crypto_core_ed25519_NONREDUCEDSCALARBYTES] = {};
    std::copy(value.begin(), value.end(), wide);
    Scalar out{};
    crypto_core_ed25519_scalar_reduce(out.data(), wide);
    OPENSSL_cleanse(wide, sizeof wide);
    return out;
}

std::array<unsigned char, 32> base_multiple(const Scalar& scalar)
{
    std::array<unsigned char, 32> point{};
    // A zero scalar is refused with -1 but the identity is still written, which is [0]B.
    crypto_scalarmult_ed25519_base_noclamp(point.data(), scalar.data());
    return point;
}

} // namespace

keys::Public derive_public(const keys::Private& private_key)
{
    ensure_sodium();
    Scalar s = reduce(std::span(private_key.data(), 32));
    const auto point = base_multiple(s);
    // A plain fill could be dropped by the compiler, as s is not read again.
    OPENSSL_cleanse(s.data(), s.size());
    keys::Public key;
    std::copy(point.begin(), point.end(), key.begin());
    return key;
}

Signature sign_message(const keys::Pair& pair, std::span<const unsigned char> message)
{
    ensure_sodium();
    const auto& key = pair.private_key;

    // r = SHA-512(prefix, message) mod L. It must stay secret, because s can be computed from r
    // and the finished signature.
    std::vector<unsigned char> input(key.begin() + 32, key.end());
    input.insert(input.end(), message.begin(), message.end());
    auto hash = sha512(input);
    OPENSSL_cleanse(input.data(), input.size());
    Scalar r = reduce(hash);
    const auto big_r = base_multiple(r);

    // k = SHA-512(R, public key, message) mod L. The pair must match, or the signature will not
    // verify.
    input.assign(big_r.begin(), big_r.end());
    input.insert(input.end(), pair.public_key.begin(), pair.public_key.end());
    input.insert(input.end(), message.begin(), message.end());
    const Scalar k = reduce(sha512(input));

    Scalar s = reduce(std::span(key.data(), 32));
    Scalar ks{};
    // S = r + k * s mod L; the signature is R in bytes 0 to 31 and S in bytes 32 to 63.
    crypto_core_ed25519_scalar_mul(ks.data(), k.data(), s.data());
    Scalar big_s{};
    crypto_core_ed25519_scalar_add(big_s.data(), r.data(), ks.data());

    Signature signature;
    std::copy(big_r.begin(), big_r.end(), signature.begin());
    std::copy(big_s.begin(), big_s.end(), signature.begin() + 32);

    OPENSSL_cleanse(hash.data(), hash.size());
    OPENSSL_cleanse(r.data(), r.size());
    OPENSSL_cleanse(s.data(), s.size());
    OPENSSL_cleanse(ks.data(), ks.size());
    return signature;
}

} // namespace ed25519::curve
