#pragma once

#include <span>
#include <string>

// Verification with OpenSSL's own Ed25519, independent of the client's signing code.
namespace velgrane::service {

bool verify_ed25519(std::span<const unsigned char, 32> public_key, std::span<const unsigned char> message,
    std::span<const unsigned char, 64> signature);

// SHA3-256 of the strings' bytes in order, as the client's identity-signed requests digest them.
std::string sha3_256_of(std::span<const std::string> parts);

} // namespace velgrane::service
