/*
 * Answers JSON-RPC requests out of two in-memory maps, one of access tokens and one of uploaded
 * records. A request enters through handle, which checks the envelope, and goes to dispatch, which
 * picks the method by its name. Helpers refuse a request by throwing RpcFailure, and handle alone
 * turns that into an error object. A client has to obtain a token first, because the other methods
 * check a signature over the token stored for its cuid. One non-recursive mutex guards both maps,
 * so signature checks finish and release it before a method locks it again.
 */
#include "tools/service/service_state.h"

#include "gpu/core/base64.h"
#include "network/signing/digest.h"
#include "network/signing/seed.h"
#include "tools/service/resolution_list.h"
#include "tools/service/signature_check.h"

#include <algorithm>
#include <set>

namespace velgrane::service {
namespace {

using nlohmann::json;

// Not derived from std::exception, so handle needs a separate catch clause for it, and the
// json::exception handler in upload lets it pass through.
struct RpcFailure {
    int code;
    std::string message;
};

// Being noreturn, it lets a function such as dispatch end in a call to it without a return value.
[[noreturn]] void fail(int code, std::string message) { throw RpcFailure{code, std::move(message)}; }

// The params must hold exactly these members: a client that sends more or fewer is wrong.
void expect_members(const json& params, std::initializer_list<const char*> names)
{
    // Checked first, so that an array or a number is refused as a whole and not reported as
    // lacking a member.
    if (!params.is_object()) {
        fail(invalid_params, "params must be an object");
    }
    // The set gives lookup by string for the second loop. Missing names are reported before
    // unexpected ones: with "cuid" and "signature" wanted, params holding "cuid" and "extra" fail
    // on the missing "signature".
    const std::set<std::string> wanted(names.begin(), names.end());
    for (const auto& name : wanted) {
        if (!params.contains(name)) {
            fail(invalid_params, "missing member " + name);
        }
    }
    for (const auto& [name, value] : params.items()) {
        if (!wanted.contains(name)) {
            fail(invalid_params, "unexpected member " + name);
        }
    }
}

// The reference points into params and lives only as long as they do. Call expect_members first:
// at() throws on an absent member, and handle would report that as internal_error.
const std::string& string_member(const json& params, const char* name)
{
    const auto& value = params.at(name);
    if (!value.is_string()) {
        fail(invalid_params, std::string(name) + " must be a string");
    }
    return value.get_ref<const std::string&>();
}

bool bool_member(const json& params, const char* name)
{
    const auto& value = params.at(name);
    // Only true and false pass; 0, 1 or "true" are answered with invalid_params.
    if (!value.is_boolean()) {
        fail(invalid_params, std::string(name) + " must be a boolean");
    }
    return value.get<bool>();
}

// Turns a text member into a fixed-size key, digest or signature. A caller that only needs to know
// that the text is well formed can drop the result.
template <typename Datum>
Datum decoded(const json& params, const char* name)
{
    Datum datum;
    if (!datum.decode(string_member(params, name))) {
        fail(invalid_params, std::string(name) + " is not a valid key text of its size");
    }
    return datum;
}

// The token is the text form of a newly generated seed; it serves here as an opaque string to be
// signed, not as a key.
std::string new_token()
{
    const auto seed = ed25519::Seed::generate();
    if (!seed) {
        fail(internal_error, "no access token could be made");
    }
    return seed->encode();
}

json error_reply(const json& id, int code, const std::string& message)
{
    return {{"id", id}, {"jsonrpc", "2.0"}, {"error", {{"code", code}, {"message", message}}}};
}

} // namespace

// dispatch compares against its own literals, so a new method has to be added both here and there.
const std::array<std::string, 11>& method_names()
{
    static const std::array<std::string, 11> names = {
        "get-auth-token",
        "get-cuid-state",
        "set-user-info",
        "get-benchmark-resolutions",
        "get-benchmark-list",
        "upload-hardware-benchmark",
        "update-hardware-benchmark",
        "get-camera-references",
        "get-camera-profile-list",
        "get-film-profile-list",
        "get-print-profile-list",
    };
    return names;
}

// Both members are const from here on, so threads read them without taking the mutex.
ServiceState::ServiceState(ed25519::keys::Public api_key, std::vector<benchmark::Resolution> resolutions)
    : api_key_(std::move(api_key))
    , resolutions_(std::move(resolutions))
{
}

json ServiceState::handle(const json& request)
{
    // Stays null until the request is known to be an object with an id; from then on error replies
    // echo the client's id too.
    json id = nullptr;
    try {
        if (!request.is_object()) {
            fail(invalid_request, "the request must be an object");
        }
        if (const auto it = request.find("id"); it != request.end()) {
            id = *it;
        }
        // A missing member reads as null, which differs from "2.0" just as the number 2.0 does, so
        // one comparison covers both cases.
        if (request.value("jsonrpc", json()) != "2.0") {
            fail(invalid_request, "jsonrpc must be \"2.0\"");
        }
        const auto method = request.find("method");
        if (method == request.end() || !method->is_string()) {
            fail(invalid_request, "method must be a string");
        }
        // Every method takes at least a cuid and a signature, so params can't be omitted.
        if (!request.contains("params")) {
            fail(invalid_params, "params are missing");
        }
        json result = dispatch(method->get<std::string>(), request.at("params"));
        return {{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}};
    } catch (const RpcFailure& failure) {
        return error_reply(id, failure.code, failure.message);
    } catch (const std::exception& e) {
        // Catches what the helpers did not translate, such as a failed digest in sha3_256_of.
        return error_reply(id, internal_error, e.what());
    }
}

// In each branch the member check comes before the signature check, which reads members with at().
// Where the answer is the same for all clients, the cuid returned by verified_identity is dropped.
json ServiceState::dispatch(const std::string& method, const json& params)
{
    if (method == "get-auth-token") {
        return auth_token(params);
    }
    if (method == "get-cuid-state") {
        return cuid_state(params);
    }
    if (method == "set-user-info") {
        return user_info(params);
    }
    if (method == "get-benchmark-resolutions") {
        expect_members(params, {"cuid", "signature"});
        verified_identity(params);
        json list = json::array();
        for (const auto& r : resolutions_) {
            list.push_back(resolution_to_json(r));
        }
        return list;
    }
    if (method == "get-benchmark-list") {
        expect_members(params, {"all", "cuid", "signature"});
        // The argument is evaluated before the call, so the lock taken for the token is released
        // before benchmark_list locks the same mutex.
        return benchmark_list(params, verified_identity(params));
    }
    if (method == "upload-hardware-benchmark") {
        expect_members(params, {"cuid", "data", "is_published", "signature"});
        return upload(params, verified_identity(params));
    }
    if (method == "update-hardware-benchmark") {
        expect_members(params, {"cuid", "id", "is_published", "signature"});
        return update(params, verified_identity(params));
    }
    // The stand-in keeps no profile catalogue: the catalogue calls are answered, empty.
    if (method == "get-camera-references") {
        expect_members(params, {"cuid", "signature"});
        verified_identity(params);
        return {{"camera_formats", json::array()}, {"camera_models", json::array()}, {"camera_vendors", json::array()}};
    }
    if (method == "get-camera-profile-list" || method == "get-film-profile-list" || method == "get-print-profile-list") {
        expect_members(params, {"all", "cuid", "signature"});
        // The flag must be a boolean although the answer is empty either way.
        bool_member(params, "all");
        verified_identity(params);
        return json::array();
    }
    fail(method_not_found, "unknown method " + method);
}

// All four members are decoded before the API key is compared, so a malformed one gives
// invalid_params rather than not_authorised.
json ServiceState::auth_token(const json& params)
{
    expect_members(params, {"api-access-token", "cuid", "digest", "signature"});
    const auto api = decoded<ed25519::keys::Public>(params, "api-access-token");
    const std::string& cuid = string_member(params, "cuid");
    // Only the form is checked here; the cuid text itself becomes the map key.
    decoded<ed25519::keys::Public>(params, "cuid");
    const auto digest = decoded<ed25519::Data<32>>(params, "digest");
    const auto signature = decoded<ed25519::Data<64>>(params, "signature");
    if (api != api_key_) {
        fail(not_authorised, "the api key is not accepted");
    }
    if (!verify_ed25519(api.bytes(), digest.bytes(), signature.bytes())) {
        fail(not_authorised, "the signature is not valid");
    }
    std::string token = new_token();
    const std::lock_guard lock(mutex_);
    // A repeated call replaces the token, and signatures over the earlier one stop verifying.
    tokens_[cuid] = token;
    return token;
}

json ServiceState::cuid_state(const json& params)
{
    expect_members(params, {"cuid", "signature"});
    // No token and a wrong signature both answer false; malformed members still give an error.
    return token_signed(params).value_or(false);
}

std::optional<bool> ServiceState::token_signed(const json& params)
{
    const std::string& cuid = string_member(params, "cuid");
    // The cuid is itself the public key in text form, so a valid signature shows that the caller
    // holds the matching private key.
    const auto key = decoded<ed25519::keys::Public>(params, "cuid");
    const auto signature = decoded<ed25519::Data<64>>(params, "signature");
    std::string token;
    {
        // The token is copied out so that hashing and verification run without the lock.
        const std::lock_guard lock(mutex_);
        const auto it = tokens_.find(cuid);
        if (it == tokens_.end()) {
            return std::nullopt;
        }
        token = it->second;
    }
    // The order is part of the signed message, and nothing separates the parts: token "ab" and
    // cuid "cd" hash as "abcd".
    const std::string parts[] = {token, cuid};
    const std::string digest = sha3_256_of(parts);
    return verify_ed25519(key.bytes(), std::span(reinterpret_cast<const unsigned char*>(digest.data()), digest.size()),
        signature.bytes());
}

std::string ServiceState::verified_identity(const json& params)
{
    const std::optional<bool> signed_token = token_signed(params);
    if (!signed_token) {
        fail(not_authorised, "no access token has been issued for this cuid");
    }
    if (!*signed_token) {
        fail(not_authorised, "the signature is not valid");
    }
    return string_member(params, "cuid");
}

json ServiceState::user_info(const json& params)
{
    expect_members(params, {"client-name", "client-version", "cuid", "full-name", "name", "signature"});
    for (const char* name : {"client-name", "client-version", "full-name", "name"}) {
        string_member(params, name);
    }
    // The values are checked for type but not stored.
    verified_identity(params);
    return true;
}

json ServiceState::benchmark_list(const json& params, const std::string& cuid)
{
    // all: every published record and the caller's own; otherwise only the caller's own.
    const bool all = bool_member(params, "all");
    json list = json::array();
    const std::lock_guard lock(mutex_);
    for (const auto& [id, upload] : uploads_) {
        // With all set, another client's unpublished record is still left out.
        if (upload.owner == cuid || (all && upload.hardware.is_published)) {
            list.push_back(benchmark::Hardware::to_json(upload.hardware));
        }
    }
    return list;
}

json ServiceState::upload(const json& params, const std::string& cuid)
{
    const bool is_published = bool_member(params, "is_published");
    const std::string text = base64::decode(string_member(params, "data"));
    // With exceptions turned off, a syntax error gives a discarded value instead of a throw.
    const json value = json::parse(text, nullptr, false, false);
    if (value.is_discarded()) {
        fail(invalid_params, "data is not Base64 of a JSON text");
    }
    // dump writes no spaces and sorts keys, so {"b":1,"a":2} comes back as {"a":2,"b":1} and is
    // refused.
    if (value.dump() != text) {
        fail(invalid_params, "data is not compact JSON with its keys in order");
    }
    benchmark::Hardware hardware;
    // A record can be rejected by a returned Error or by a JSON exception; both have to end as
    // invalid_params.
    try {
        if (const Error e = hardware.from_json(value)) {
            fail(invalid_params, e.message());
        }
    } catch (const json::exception& e) {
        fail(invalid_params, e.what());
    }
    if (hardware.id.empty()) {
        fail(invalid_params, "the hardware record has no id");
    }
    // The flag of the request overrides the one inside the record.
    hardware.is_published = is_published;
    // The ownership check and the store share one lock, so two clients can't both claim a new id.
    // The same owner may replace a record.
    const std::lock_guard lock(mutex_);
    const auto it = uploads_.find(hardware.id);
    if (it != uploads_.end() && it->second.owner != cuid) {
        fail(not_authorised, "the hardware record belongs to another client");
    }
    // Copied first, because the assignment moves hardware away before the map index is evaluated.
    const std::string id = hardware.id;
    uploads_[id] = Upload{std::move(hardware), cuid};
    return true;
}

json ServiceState::update(const json& params, const std::string& cuid)
{
    const std::string& id = string_member(params, "id");
    const bool is_published = bool_member(params, "is_published");
    const std::lock_guard lock(mutex_);
    const auto it = uploads_.find(id);
    if (it == uploads_.end()) {
        fail(not_found, "no hardware record with the id " + id);
    }
    if (it->second.owner != cuid) {
        fail(not_authorised, "the hardware record belongs to another client");
    }
    it->second.hardware.is_published = is_published;
    // Success is a reply whose result is null.
    return nullptr;
}

std::vector<benchmark::Hardware> ServiceState::uploads() const
{
    const std::lock_guard lock(mutex_);
    std::vector<benchmark::Hardware> list;
    for (const auto& [id, upload] : uploads_) {
        list.push_back(upload.hardware);
    }
    return list;
}

} // namespace velgrane::service
