#pragma once

#include "gpu/core/error.h"
#include "network/signing/keys.h"

namespace velgrane::platform {
class UserHolder;
}

namespace velgrane::network {

// The key pair that names this user container to the service. Made from the system's random
// source on first use and kept, protected, in the container's preference store under "cuid";
// every later call reads the same pair back. One that can no longer be opened is replaced by a
// new one, with a warning on standard error.
Expected<ed25519::keys::Pair> client_identity(platform::UserHolder& user);

} // namespace velgrane::network
