#pragma once

#include <array>
#include <span>

namespace ed25519 {

// One-shot digests from OpenSSL. A failing hash engine throws std::runtime_error: a digest of
// zeros must never pass as a result.
std::array<unsigned char, 64> sha512(std::span<const unsigned char> bytes);
std::array<unsigned char, 32> sha3_256(std::span<const unsigned char> bytes);

} // namespace ed25519
