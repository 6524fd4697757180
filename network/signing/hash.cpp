/*
 * Computes fixed-size digests in one call through a shared template, which turns an engine failure
 * into an exception.
 */
#include "network/signing/hash.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace ed25519 {
namespace {

template <std::size_t N>
std::array<unsigned char, N> one_shot(const EVP_MD* md, std::span<const unsigned char> bytes)
{
    // N must be the exact digest size: the engine writes its full output here before the length
    // can be compared.
    std::array<unsigned char, N> out{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, md, nullptr) != 1 || length != N) {
        throw std::runtime_error("the hash engine failed");
    }
    return out;
}

} // namespace

std::array<unsigned char, 64> sha512(std::span<const unsigned char> bytes) { return one_shot<64>(EVP_sha512(), bytes); }

std::array<unsigned char, 32> sha3_256(std::span<const unsigned char> bytes)
{
    return one_shot<32>(EVP_sha3_256(), bytes);
}

} // namespace ed25519
