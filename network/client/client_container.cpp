/*
 * Builds, signs and posts the requests of a client and holds what they share: the user container,
 * the API key texts, the access token and the request counter. Two keys are in use. The API key
 * signs only the request for a new token; the other requests are signed by the identity kept in
 * the user container, over a token and the cuid. Replies pass through reply_value, which makes
 * them a value or an Error. get_auth_token_request returns the token without putting it in use;
 * that takes set_access_token.
 */
#include "network/client/client_container.h"

#include "network/client/client_identity.h"
#include "network/client/reply.h"
#include "network/signing/digest.h"
#include "network/signing/seed.h"
#include "network/signing/signature.h"
#include "platform/preferences.h"

namespace velgrane::network::impl {
namespace {

using nlohmann::json;

constexpr const char* client_version = "1110";

// Hashes the two texts in this order with nothing between them. The order is part of what is
// signed, so swapping them changes the signature.
ed25519::Digest digest_of(const std::string& first, const std::string& second)
{
    return ed25519::Digest([&](ed25519::Digest::Calculator& c) {
        c.append(first);
        c.append(second);
    });
}

} // namespace

ClientContainer::ClientContainer(
    std::string url, const std::string& container_id, std::string client_name, std::int64_t timeout_seconds)
    : HttpRpc(std::move(url))
    , user_(container_id, 0)
    , client_name_(std::move(client_name))
    , timeout_seconds_(timeout_seconds)
{
}

void ClientContainer::set_api_key(std::string_view private_text)
{
    // Cleared first, so a text that is not a valid key also removes a key set earlier.
    api_public_text_.clear();
    api_private_text_.clear();
    if (const auto pair = ed25519::keys::Pair::from_private(private_text)) {
        api_public_text_ = pair->public_key.encode();
        api_private_text_ = pair->private_key.encode();
    }
}

Expected<std::string> ClientContainer::get_cuid()
{
    const auto identity = client_identity(user_);
    if (!identity) {
        return std::unexpected(identity.error());
    }
    return identity->public_key.encode();
}

// fetch_add returns the value before the addition, so the first request gets 0 and the next 1.
// Being atomic, it gives threads that send at the same time different numbers; after 4294967295 it
// starts again at 0.
std::uint32_t ClientContainer::next_request_id() { return request_counter_.fetch_add(1); }

std::string ClientContainer::get_access_token() const
{
    std::lock_guard lock(token_mutex_);
    // The copy is made while the lock is held, so a login that replaces the token meanwhile cannot
    // disturb the caller's text.
    return access_token_;
}

void ClientContainer::set_access_token(std::string token)
{
    std::lock_guard lock(token_mutex_);
    access_token_ = std::move(token);
}

Expected<ClientContainer::Signed> ClientContainer::sign_with_identity(const std::string& first)
{
    const auto identity = client_identity(user_);
    if (!identity) {
        return std::unexpected(identity.error());
    }
    Signed result;
    // The cuid is both sent and signed, so it is taken once from the same pair that makes the
    // signature.
    result.cuid = identity->public_key.encode();
    result.signature = ed25519::sign(*identity, digest_of(first, result.cuid))->encode();
    return result;
}

JsonResult ClientContainer::post(const std::string& method, const json& params)
{
    return call(method, params, next_request_id(), timeout_seconds_);
}

JsonResult ClientContainer::get_cuid_state_request(const std::string& token)
{
    // Signs over the token passed in, not the one held: login asks about a stored token before it
    // is put in use.
    const auto s = sign_with_identity(token);
    if (!s) {
        return std::unexpected(s.error());
    }
    const json params = {{"cuid", s->cuid}, {"signature", s->signature}};
    return reply_value(post("get-cuid-state", params), 602, "User token has not been accepted...");
}

JsonResult ClientContainer::get_auth_token_request()
{
    // Checked before the identity and the seed, so without a valid key no identity is created and
    // nothing is sent.
    const auto api_key = ed25519::keys::Pair::from_private(api_private_text_);
    if (!api_key) {
        return unexpected_error(400, "No valid client API key: set VELGRANE_CLIENT_API_KEY to the client's key text");
    }
    const auto cuid = get_cuid();
    if (!cuid) {
        return std::unexpected(cuid.error());
    }
    const auto seed = ed25519::Seed::generate();
    if (!seed) {
        return std::unexpected(seed.error());
    }
    // The digest covers 32 fresh random bytes followed by the client name, so it differs from
    // request to request even for the same client. The seed itself is not sent, only the digest
    // and its signature.
    const ed25519::Digest digest([&](ed25519::Digest::Calculator& c) {
        c.append(ed25519::Data<32>(*seed));
        c.append(client_name_);
    });
    const json params = {{"api-access-token", api_public_text_}, {"cuid", *cuid}, {"digest", digest.encode()},
        {"signature", ed25519::sign(*api_key, digest)->encode()}};
    auto value = reply_value(post("get-auth-token", params), 602, "Access token has not been found...");
    if (!value) {
        return value;
    }
    const std::string token = value->get<std::string>();
    // Kept for the next start of the program; failing to keep it does not fail this login.
    static_cast<void>(user_.set_protected(token, platform::preference_keys::access_token));
    return json(token);
}

JsonResult ClientContainer::set_user_info_request()
{
    // Signed over the token held at this moment, so login has to come first.
    const auto s = sign_with_identity(get_access_token());
    if (!s) {
        return std::unexpected(s.error());
    }
    const json params = {{"client-name", client_name_}, {"client-version", client_version}, {"cuid", s->cuid},
        {"full-name", user_.get_user_name()}, {"name", user_.get_user_id()}, {"signature", s->signature}};
    return reply_value(post("set-user-info", params), 400, "Sending user info error...");
}

JsonResult ClientContainer::get_request(const std::string& method, const json& params)
{
    const auto s = sign_with_identity(get_access_token());
    if (!s) {
        return std::unexpected(s.error());
    }
    json sent = {{"cuid", s->cuid}, {"signature", s->signature}};
    // Null params add nothing. The given members are written after the signed ones and replace
    // members of the same name, so a caller must not use "cuid" or "signature" as a name.
    if (params.is_object()) {
        for (const auto& [name, member] : params.items()) {
            sent[name] = member;
        }
    }
    auto value = reply_value(post(method, sent), 400, "Getting profile list error...");
    if (value) {
        // Download addresses in the reply get the same cuid and signature as the request just
        // sent. Replies without such addresses come through unchanged.
        add_url_suffix(*value, s->cuid, s->signature);
    }
    return value;
}

} // namespace velgrane::network::impl
