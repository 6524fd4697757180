#pragma once

#include "network/signing/keys.h"
#include "network/transport/http_rpc.h"
#include "platform/user.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace velgrane::network::impl {

// The state of a service client and the maker of every request it sends: each builder signs
// its request, posts it and maps the reply to a value or an Error.
class ClientContainer : public HttpRpc {
public:
    // Opens its own instance of the user container (preferences writable); the container's
    // constructor throws for a name that is not valid.
    ClientContainer(std::string url, const std::string& container_id, std::string client_name, std::int64_t timeout_seconds);

    // A text that yields no key pair leaves both key texts empty: the token request then fails
    // without sending anything.
    void set_api_key(std::string_view private_text);

    // The identity's public key text, the "cuid" of every request.
    Expected<std::string> get_cuid();
    // The number of the next request, from 0, one per request of any builder.
    std::uint32_t next_request_id();

    JsonResult get_cuid_state_request(const std::string& token);
    // Stores a new token protected under the access-token preference; a store that cannot be
    // written does not fail the request.
    JsonResult get_auth_token_request();
    JsonResult set_user_info_request();
    // Signed with the identity over the access token and the cuid; the given params' members are
    // added to "cuid" and "signature".
    JsonResult get_request(const std::string& method, const nlohmann::json& params);

    // Logins on one thread and requests on others meet here, so the token is read and written
    // under a lock.
    std::string get_access_token() const;
    void set_access_token(std::string token);

    platform::User& user() { return user_; }
    const std::string& get_api_public_key() const { return api_public_text_; }

private:
    struct Signed {
        std::string cuid;
        std::string signature;
    };
    // The identity signature over SHA3-256(first || cuid).
    Expected<Signed> sign_with_identity(const std::string& first);
    JsonResult post(const std::string& method, const nlohmann::json& params);

    platform::User user_;
    std::string api_public_text_;
    std::string api_private_text_;
    const std::string client_name_;
    const std::int64_t timeout_seconds_;
    std::atomic<std::uint32_t> request_counter_{0};
    mutable std::mutex token_mutex_;
    std::string access_token_;
};

} // namespace velgrane::network::impl
