#pragma once

// OpenSSL's own Ed25519 signing, the independent reference for the signing tests; they verify
// with the stand-in service's check, also OpenSSL's.

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <optional>
#include <span>

namespace velgrane::test {

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Public key and signature of a message from a 32-byte RFC 8032 secret.
inline std::optional<std::pair<std::array<unsigned char, 32>, std::array<unsigned char, 64>>> openssl_sign(
    std::span<const unsigned char, 32> secret, std::span<const unsigned char> message)
{
    const std::unique_ptr<EVP_PKEY, PkeyDeleter> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, secret.data(), secret.size()));
    const std::unique_ptr<EVP_MD_CTX, MdContextDeleter> context(EVP_MD_CTX_new());
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return std::nullopt;
    }
    std::array<unsigned char, 32> public_key{};
    std::array<unsigned char, 64> signature{};
    std::size_t public_length = public_key.size();
    std::size_t signature_length = signature.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), public_key.data(), &public_length) != 1
        || EVP_DigestSign(context.get(), signature.data(), &signature_length, message.data(), message.size()) != 1) {
        return std::nullopt;
    }
    return std::pair(public_key, signature);
}

} // namespace velgrane::test
