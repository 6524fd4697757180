#pragma once

#include "gpu/core/error.h"
#include "network/signing/data.h"

namespace ed25519 {

// 32 bytes from the system's random source.
class Seed : public Data<32> {
public:
    // All zero, like every datum; generate() is the only way to random bytes.
    Seed() = default;

    // A failing random source is an error (400), never a seed of zeros.
    static velgrane::Expected<Seed> generate();
};

} // namespace ed25519
