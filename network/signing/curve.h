#pragma once

#include "network/signing/keys.h"
#include "network/signing/signature.h"

#include <span>

// Ed25519 over the stored expanded key, from libsodium's group and scalar operations.
namespace ed25519::curve {

keys::Public derive_public(const keys::Private& private_key);

// RFC 8032 pure Ed25519 of any message, with the stored key in place of the expansion step and
// the stored public key in the challenge.
Signature sign_message(const keys::Pair& pair, std::span<const unsigned char> message);

} // namespace ed25519::curve
