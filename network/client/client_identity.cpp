#include "network/client/client_identity.h"

#include "network/signing/seed.h"
#include "platform/preferences.h"
#include "platform/user.h"
#include "platform/warning.h"

namespace velgrane::network {

Expected<ed25519::keys::Pair> client_identity(platform::UserHolder& user)
{
    // An identity sealed under a per-user key that is gone (the configuration folder was wiped
    // or moved) can never be opened again: the container gets a new one, and the service then
    // sees a new client, rather than every run failing from now on.
    std::string replaced_because;
    const auto text = user.get_or_replace_protected(platform::preference_keys::client_identity,
        []() -> Expected<std::string> {
            const auto seed = ed25519::Seed::generate();
            if (!seed) {
                return std::unexpected(seed.error());
            }
            return ed25519::keys::Private::expand(*seed).encode();
        },
        replaced_because);
    if (text && !replaced_because.empty()) {
        platform::warn("the client identity could not be read (" + replaced_because
                       + "); a new one was made, so the service sees this container as a new client");
    }
    if (!text) {
        return unexpected_error(text.error().value(), "Client identity is not available: " + text.error().message());
    }
    auto pair = ed25519::keys::Pair::from_private(*text);
    if (!pair) {
        return unexpected_error(400, "Client identity key is not valid");
    }
    return std::move(*pair);
}

} // namespace velgrane::network
