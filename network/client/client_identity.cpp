#include "network/client/client_identity.h"

#include "network/signing/seed.h"
#include "platform/preferences.h"
#include "platform/user.h"

namespace velgrane::network {

Expected<ed25519::keys::Pair> client_identity(platform::UserHolder& user)
{
    const auto text = user.get_or_create_protected(platform::preference_keys::client_identity,
        []() -> Expected<std::string> {
            const auto seed = ed25519::Seed::generate();
            if (!seed) {
                return std::unexpected(seed.error());
            }
            return ed25519::keys::Private::expand(*seed).encode();
        });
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
