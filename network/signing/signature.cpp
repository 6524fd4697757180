/*
 * Hands the digest's bytes to the curve code; the caller owns the returned signature.
 */
#include "network/signing/signature.h"

#include "network/signing/curve.h"

namespace ed25519 {

std::unique_ptr<Signature> sign(const keys::Pair& pair, const Digest& digest)
{
    return std::make_unique<Signature>(curve::sign_message(pair, digest.bytes()));
}

} // namespace ed25519
