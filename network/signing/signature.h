#pragma once

#include "network/signing/data.h"
#include "network/signing/digest.h"
#include "network/signing/keys.h"

#include <memory>

namespace ed25519 {

// R followed by S.
class Signature : public ProtectedData<64> {};

// Ed25519 signature of the digest's 32 bytes.
std::unique_ptr<Signature> sign(const keys::Pair& pair, const Digest& digest);

} // namespace ed25519
