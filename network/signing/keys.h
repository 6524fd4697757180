#pragma once

#include "network/signing/data.h"

#include <optional>
#include <string_view>

namespace ed25519::keys {

template <std::size_t N>
class Key : public ProtectedData<N> {};

// RFC 8032 encoding of the point A.
class Public : public Key<32> {
public:
    static std::optional<Public> from_text(std::string_view text, const ErrorHandler& on_error = ignore_error);
};

// Expanded private key: bytes 0-31 the secret scalar s (little endian, used as stored, never
// clamped), bytes 32-63 the prefix.
class Private : public Key<64> {
public:
    // RFC 8032 expansion of a 32-byte secret: SHA-512, first half clamped.
    static Private expand(const Data<32>& secret);
};

struct Pair {
    Public public_key;
    Private private_key;

    Pair() = default;
    Pair(const Pair&) = default;
    Pair& operator=(const Pair&) = default;
    // Both keys are wiped before their memory goes back.
    ~Pair();

    // Decodes the 64-byte key text and derives A = [s]B. An empty text is code 1002.
    static std::optional<Pair> from_private(std::string_view private_text, const ErrorHandler& on_error = ignore_error);
};

} // namespace ed25519::keys
