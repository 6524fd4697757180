/*
 * Wraps OpenSSL's EVP interface for an Ed25519 check and a SHA3-256 digest over several strings.
 * Keys and contexts sit in unique_ptr with the deleters below, so each return or throw frees them.
 */
#include "tools/service/signature_check.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace velgrane::service {
namespace {

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

bool verify_ed25519(std::span<const unsigned char, 32> public_key, std::span<const unsigned char> message,
    std::span<const unsigned char, 64> signature)
{
    const std::unique_ptr<EVP_PKEY, PkeyDeleter> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
    const std::unique_ptr<EVP_MD_CTX, MdContextDeleter> context(EVP_MD_CTX_new());
    // Ed25519 does its own hashing, so no digest type is given and the message goes in with one
    // call. Only a result of 1 counts as verified; a null key or context gives false.
    return key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

std::string sha3_256_of(std::span<const std::string> parts)
{
    const std::unique_ptr<EVP_MD_CTX, MdContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha3_256(), nullptr) != 1) {
        throw std::runtime_error("SHA3-256 is not available");
    }
    for (const auto& part : parts) {
        if (EVP_DigestUpdate(context.get(), part.data(), part.size()) != 1) {
            throw std::runtime_error("SHA3-256 failed");
        }
    }
    // Holds 32 raw bytes, not hexadecimal text.
    std::string digest(32, '\0');
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) != 1
        || length != digest.size()) {
        throw std::runtime_error("SHA3-256 failed");
    }
    return digest;
}

} // namespace velgrane::service
