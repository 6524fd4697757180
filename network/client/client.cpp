/*
 * Carries out the client's operations on top of its ClientContainer, which signs and sends the
 * requests. Each operation runs inside HttpRpc::execute and returns the first failing step's Error
 * as it is. After make, login comes first: it places the access token in the container, and the
 * signatures of the later requests are made over that token. The reply helpers then turn list
 * replies into records.
 */
#include "network/client/client.h"

#include "gpu/core/base64.h"
#include "network/client/client_container.h"
#include "network/client/reply.h"
#include "platform/preferences.h"
#include "platform/secret_protection.h"

#include <iostream>
#include <optional>

namespace velgrane::network {
namespace {

using nlohmann::json;

// A preference left as null, {} or [] counts as absent, so login asks for a new token where
// reading it as a text would raise an error.
bool holds_nothing(const json& value)
{
    return value.is_null() || ((value.is_object() || value.is_array()) && value.empty());
}

// The token a former login kept, when there is one this user can read back.
std::optional<std::string> stored_token(platform::UserHolder& user)
{
    const std::string key = platform::preference_keys::access_token;
    const auto value = user.get(key);
    if (!value || holds_nothing(*value)) {
        return std::nullopt;
    }
    // A stored value that is not a text is a fault of the store, not a missing token.
    std::string text = value->get<std::string>();
    // A token kept as plain text is used as it stands; one in protected form has to be opened
    // first.
    if (!platform::is_protected_secret(text)) {
        return text;
    }
    auto plain = platform::unprotect_secret(text, key);
    // The reason is dropped on purpose: a token that cannot be opened counts as none, and login
    // gets a new one in its place.
    if (!plain) {
        return std::nullopt;
    }
    return std::move(*plain);
}

} // namespace

Client::Client(ApiUrl api_url, std::shared_ptr<impl::ClientContainer> container)
    : api_url_(std::move(api_url))
    , container_(std::move(container))
{
}

Client::~Client() = default;

Expected<std::shared_ptr<Client>> Client::make(const std::string& service_url, const std::string& container_id,
    const std::string& api_private_key, const std::string& client_name, std::int64_t timeout_seconds)
{
    ApiUrl api_url = resolve_api_url(service_url);
    // Printed before the container is opened, so the URL in use is known even when make fails.
    std::cout << api_url_line(api_url) << std::endl;
    return HttpRpc::execute([&]() -> Expected<std::shared_ptr<Client>> {
        auto container = std::make_shared<impl::ClientContainer>(api_url.url, container_id, client_name, timeout_seconds);
        // A key that is not valid does not fail here. It shows up in login, and only when a new
        // token has to be requested.
        container->set_api_key(api_private_key);
        // The constructor is private, so std::make_shared cannot be used. The client must be owned
        // by a shared_ptr because login and set_user_info call shared_from_this. The URL is moved
        // only now, after the container has taken its copy.
        return std::shared_ptr<Client>(new Client(std::move(api_url), std::move(container)));
    });
}

Expected<std::shared_ptr<Client>> Client::login(bool check)
{
    return HttpRpc::execute([&]() -> Expected<std::shared_ptr<Client>> {
        // Keeps threads that share this client apart before they compete for the file lock. Both
        // locks are held until the lambda returns, requests included, so a waiting login can be
        // delayed by the network time of the one before it.
        const std::lock_guard lock(login_mutex_);
        impl::ClientContainer& c = *container_;
        // The service keeps one token per identity, the newest: logins of several clients of the
        // container, in this process or others, take turns, and each reads the stored token only
        // once it has its turn, so it uses the one the login before it got.
        const platform::winos::FileLock turn(c.user().get_container_path() + "/login.lock", true);
        std::optional<std::string> token = stored_token(c.user());
        if (token && check) {
            // A check that fails as a request ends the login with its Error and leaves the stored
            // token alone. Only an answer of false discards the token and leads to a new one;
            // without check, a stored token is taken unasked.
            const auto state = c.get_cuid_state_request(*token);
            if (!state) {
                return std::unexpected(state.error());
            }
            if (!state->get<bool>()) {
                token.reset();
            }
        }
        if (!token) {
            // This request also writes the new token to the preference store. As the file lock is
            // still held, the next login in line reads it from there.
            const auto fresh = c.get_auth_token_request();
            if (!fresh) {
                return std::unexpected(fresh.error());
            }
            token = fresh->get<std::string>();
        }
        // The one place where the container's token is set: requests made from here on are signed
        // over it.
        c.set_access_token(std::move(*token));
        return shared_from_this();
    });
}

Expected<std::shared_ptr<Client>> Client::set_user_info()
{
    return HttpRpc::execute([&]() -> Expected<std::shared_ptr<Client>> {
        const auto reply = container_->set_user_info_request();
        if (!reply) {
            return std::unexpected(reply.error());
        }
        // The reply's value is not used; the client itself is returned so that calls can be
        // chained.
        return shared_from_this();
    });
}

Expected<std::vector<benchmark::Resolution>> Client::get_benchmark_resolutions()
{
    return HttpRpc::execute([&]() -> Expected<std::vector<benchmark::Resolution>> {
        const auto result = container_->get_request("get-benchmark-resolutions", nullptr);
        if (!result) {
            return std::unexpected(result.error());
        }
        std::vector<benchmark::Resolution> list;
        for_each_item(*result, [&](const json& item) {
            benchmark::Resolution resolution;
            // An incomplete item is kept with the defaults; the processor refuses its size.
            static_cast<void>(resolution.from_json(item));
            list.push_back(std::move(resolution));
        });
        return list;
    });
}

Expected<std::vector<benchmark::Hardware>> Client::get_benchmark_list(bool all)
{
    return HttpRpc::execute([&]() -> Expected<std::vector<benchmark::Hardware>> {
        const auto result = container_->get_request("get-benchmark-list", {{"all", all}});
        if (!result) {
            return std::unexpected(result.error());
        }
        std::vector<benchmark::Hardware> list;
        for_each_item(*result, [&](const json& item) {
            benchmark::Hardware hardware;
            // The outcome is ignored, so an item that cannot be read in full still takes its place
            // in the list instead of failing the whole call.
            static_cast<void>(hardware.from_json(item));
            list.push_back(std::move(hardware));
        });
        return list;
    });
}

Expected<Client*> Client::upload_hardware_benchmark(const benchmark::Hardware& hardware, bool is_published)
{
    return HttpRpc::execute([&]() -> Expected<Client*> {
        // The record travels as the base64 text of its JSON, with the publish flag beside it
        // rather than taken from the record. That flag can be changed later by id through
        // update_hardware_benchmark, without sending the measurements again.
        const std::string data = base64::encode(benchmark::Hardware::to_json(hardware).dump(), 76);
        const auto result = container_->get_request("upload-hardware-benchmark", {{"data", data}, {"is_published", is_published}});
        if (!result) {
            return std::unexpected(result.error());
        }
        // A plain pointer to this client, with no ownership: it is valid only while the caller
        // keeps the client alive.
        return this;
    });
}

Expected<Client*> Client::update_hardware_benchmark(const std::string& id, bool is_published)
{
    return HttpRpc::execute([&]() -> Expected<Client*> {
        const auto result = container_->get_request("update-hardware-benchmark", {{"id", id}, {"is_published", is_published}});
        if (!result) {
            return std::unexpected(result.error());
        }
        return this;
    });
}

} // namespace velgrane::network
