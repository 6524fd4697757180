/*
 * Turns key texts and 32-byte secrets into usable keys. Decoding failures yield no value, and
 * secret material held in a pair or in the local hash is wiped after use.
 */
#include "network/signing/keys.h"

#include "network/signing/curve.h"
#include "network/signing/hash.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace ed25519::keys {

std::optional<Public> Public::from_text(std::string_view text, const ErrorHandler& on_error)
{
    Public key;
    if (!key.decode(text, on_error)) {
        return std::nullopt;
    }
    return key;
}

Private Private::expand(const Data<32>& secret)
{
    auto hash = sha512(secret.bytes());
    // Clamping clears the low three bits, so the scalar is a multiple of 8; then bit 255 is
    // cleared and bit 254 set. A hash[31] of 0xFF becomes 0x7F, and 0x00 becomes 0x40.
    hash[0] &= 248;
    hash[31] &= 127;
    hash[31] |= 64;
    Private key;
    std::copy(hash.begin(), hash.end(), key.begin());
    OPENSSL_cleanse(hash.data(), hash.size());
    return key;
}

Pair::~Pair()
{
    OPENSSL_cleanse(public_key.data(), public_key.size());
    OPENSSL_cleanse(private_key.data(), private_key.size());
}

std::optional<Pair> Pair::from_private(std::string_view private_text, const ErrorHandler& on_error)
{
    if (private_text.empty()) {
        report_error(on_error, data_is_empty, "private keyis empty");
        return std::nullopt;
    }
    Pair pair;
    if (!pair.private_key.decode(private_text, on_error)) {
        return std::nullopt;
    }
    pair.public_key = curve::derive_public(pair.private_key);
    return pair;
}

} // namespace ed25519::keys
