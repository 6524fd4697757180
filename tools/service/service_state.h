#pragma once

#include "network/records/hardware.h"
#include "network/records/resolution.h"
#include "network/signing/keys.h"

#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velgrane::service {

// Error codes of the stand-in's error objects: JSON-RPC's own, and two of the server range.
enum rpc_error : int {
    parse_error = -32700,
    invalid_request = -32600,
    method_not_found = -32601,
    invalid_params = -32602,
    not_authorised = -32001, // unknown API key, bad signature, no access token issued
    not_found = -32004,      // no hardware record with that id
    internal_error = -32603,
};

// The eleven methods the stand-in answers.
const std::array<std::string, 11>& method_names();

// The service's memory and its answers to request envelopes. Every signature is checked with
// OpenSSL: "get-auth-token" over its digest with the accepted API key, every other method over
// SHA3-256(access token || cuid text) with the cuid's key. Safe to call from several threads.
class ServiceState {
public:
    ServiceState(ed25519::keys::Public api_key, std::vector<benchmark::Resolution> resolutions);

    // The JSON-RPC reply to one parsed request body; never throws.
    nlohmann::json handle(const nlohmann::json& request);

    // Uploaded records, with the publish flag of their upload or last update.
    std::vector<benchmark::Hardware> uploads() const;

private:
    struct Upload {
        benchmark::Hardware hardware;
        std::string owner; // cuid text of the uploader
    };

    nlohmann::json dispatch(const std::string& method, const nlohmann::json& params);
    nlohmann::json auth_token(const nlohmann::json& params);
    nlohmann::json cuid_state(const nlohmann::json& params);
    nlohmann::json user_info(const nlohmann::json& params);
    nlohmann::json benchmark_list(const nlohmann::json& params, const std::string& cuid);
    nlohmann::json upload(const nlohmann::json& params, const std::string& cuid);
    nlohmann::json update(const nlohmann::json& params, const std::string& cuid);

    // Whether the request's signature signs the token issued to its cuid with the cuid's key;
    // none when no token was issued to it.
    std::optional<bool> token_signed(const nlohmann::json& params);
    // Checks the signature of an identity-signed request; returns its cuid text.
    std::string verified_identity(const nlohmann::json& params);

    const ed25519::keys::Public api_key_;
    const std::vector<benchmark::Resolution> resolutions_;

    mutable std::mutex mutex_;
    std::map<std::string, std::string> tokens_; // cuid text -> access token
    std::map<std::string, Upload> uploads_;       // hardware id -> record
};

} // namespace velgrane::service
