#pragma once

// Signed requests as the service client makes them, built from the client's own toolkit, so
// that the stand-in's OpenSSL checks meet real client signatures.

#include "gpu/core/base64.h"
#include "network/records/hardware.h"
#include "network/signing/ed25519.h"
#include "network/transport/http_rpc.h"

#include <gtest/gtest.h>

#include <string>

namespace velgrane::test {

inline ed25519::keys::Pair new_pair()
{
    const auto seed = ed25519::Seed::generate();
    EXPECT_TRUE(seed.has_value());
    const auto pair = ed25519::keys::Pair::from_private(ed25519::keys::Private::expand(seed.value_or(ed25519::Seed())).encode());
    EXPECT_TRUE(pair.has_value());
    return pair.value_or(ed25519::keys::Pair());
}

inline std::string signature_text(const ed25519::keys::Pair& pair, const std::string& first, const std::string& second)
{
    const ed25519::Digest digest([&](ed25519::Digest::Calculator& c) {
        c.append(first);
        c.append(second);
    });
    return ed25519::sign(pair, digest)->encode();
}

// The data parameter of an upload: the compact record, Base64 in lines of 76.
inline std::string upload_data(const benchmark::Hardware& hardware)
{
    return base64::encode(benchmark::Hardware::to_json(hardware).dump(), 76);
}

class SignedCaller {
public:
    SignedCaller(std::string url, ed25519::keys::Pair api_key)
        : rpc_(std::move(url))
        , api_key_(std::move(api_key))
        , identity_(new_pair())
        , cuid_(identity_.public_key.encode())
    {
    }

    const std::string& cuid() const { return cuid_; }
    const ed25519::keys::Pair& identity() const { return identity_; }
    const std::string& token() const { return token_; }
    void set_token(std::string token) { token_ = std::move(token); }

    // get-auth-token signed with the given key pair (the API key unless told otherwise); keeps
    // the token of a successful answer.
    network::JsonResult login(const ed25519::keys::Pair* signer = nullptr)
    {
        const auto& key = signer ? *signer : api_key_;
        const auto seed = ed25519::Seed::generate();
        EXPECT_TRUE(seed.has_value());
        const ed25519::Digest digest([&](ed25519::Digest::Calculator& c) {
            c.append(ed25519::Data<32>(*seed));
            c.append(std::string("tests"));
        });
        auto reply = post("get-auth-token",
            {{"api-access-token", key.public_key.encode()}, {"cuid", cuid_}, {"digest", digest.encode()},
                {"signature", ed25519::sign(key, digest)->encode()}});
        if (reply && reply->contains("result") && reply->at("result").is_string()) {
            token_ = reply->at("result").get<std::string>();
        }
        return reply;
    }

    // An identity-signed request: cuid and signature over token || cuid, plus the given members.
    network::JsonResult call(const std::string& method, nlohmann::json params = nlohmann::json::object())
    {
        params["cuid"] = cuid_;
        params["signature"] = signature_text(identity_, token_, cuid_);
        return post(method, params);
    }

    network::JsonResult post(const std::string& method, const nlohmann::json& params, std::int64_t timeout = 5)
    {
        return rpc_.call(method, params, next_id_++, timeout);
    }

private:
    network::HttpRpc rpc_;
    ed25519::keys::Pair api_key_;
    ed25519::keys::Pair identity_;
    std::string cuid_;
    std::string token_;
    std::uint32_t next_id_ = 0;
};

// The result of a reply, or a failure naming the reply.
inline nlohmann::json result_of(const network::JsonResult& reply)
{
    EXPECT_TRUE(reply.has_value()) << reply.error().message();
    if (!reply) {
        return nullptr;
    }
    EXPECT_TRUE(reply->contains("result")) << reply->dump();
    return reply->value("result", nlohmann::json());
}

// The error code of a reply's error object, 0 when there is none.
inline int error_code_of(const network::JsonResult& reply)
{
    EXPECT_TRUE(reply.has_value()) << reply.error().message();
    if (!reply || !reply->contains("error")) {
        return 0;
    }
    return reply->at("error").value("code", 0);
}

} // namespace velgrane::test
