#pragma once

// A stand-in service on loopback with a client API key made for the test, and user containers
// and protection key in a temporary folder, so no test touches the user's own files.

#include "network/client/client.h"
#include "network/signing/ed25519.h"
#include "tests/platform/support/test_support.h"
#include "tools/service/standin.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace velgrane::test {

inline ed25519::keys::Pair generated_pair()
{
    const auto seed = ed25519::Seed::generate();
    EXPECT_TRUE(seed.has_value());
    auto pair = ed25519::keys::Pair::from_private(ed25519::keys::Private::expand(seed.value_or(ed25519::Seed())).encode());
    EXPECT_TRUE(pair.has_value());
    return pair.value_or(ed25519::keys::Pair());
}

class ServiceWorld {
public:
    explicit ServiceWorld(std::vector<benchmark::Resolution> resolutions = service::default_resolutions())
        : user_local_("VELGRANE_USER_LOCAL", folder_.path() + "/containers")
        , config_home_("XDG_CONFIG_HOME", folder_.path() + "/config")
        , url_override_("error_string", std::nullopt)
        , api_key_(generated_pair())
    {
        service::StandInOptions options;
        options.api_public_key = api_key_.public_key;
        options.resolutions = std::move(resolutions);
        auto started = service::StandIn::start(std::move(options));
        if (!started) {
            ADD_FAILURE() << started.error().message();
            return;
        }
        standin_ = std::move(*started);
    }

    service::StandIn& standin() { return *standin_; }
    std::string api_key_text() const { return api_key_.private_key.encode(); }
    const std::string& folder() const { return folder_.path(); }

    std::shared_ptr<network::Client> client(const std::string& container = "bench", std::int64_t timeout_seconds = 10)
    {
        auto made = network::Client::make(standin_->url(), container, api_key_text(), "", timeout_seconds);
        EXPECT_TRUE(made.has_value()) << made.error().message();
        return made.value_or(nullptr);
    }

    // The requests the stand-in received, as parsed envelopes, in order.
    std::vector<nlohmann::json> requests() const
    {
        std::vector<nlohmann::json> list;
        for (const auto& r : standin_->received()) {
            list.push_back(nlohmann::json::parse(r.body));
        }
        return list;
    }
    std::vector<std::string> methods() const
    {
        std::vector<std::string> list;
        for (const auto& r : standin_->received()) {
            list.push_back(r.method);
        }
        return list;
    }

private:
    TempDir folder_;
    ScopedEnv user_local_;
    ScopedEnv config_home_;
    ScopedEnv url_override_;
    ed25519::keys::Pair api_key_;
    std::unique_ptr<service::StandIn> standin_;
};

} // namespace velgrane::test
