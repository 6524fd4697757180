#pragma once

#include "gpu/core/error.h"
#include "network/records/hardware.h"
#include "network/records/resolution.h"
#include "network/signing/keys.h"
#include "tools/service/fault.h"
#include "tools/service/resolution_list.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velgrane::service {

struct StandInOptions {
    // get-auth-token is answered only when signed with this key.
    ed25519::keys::Public api_public_key;
    std::vector<benchmark::Resolution> resolutions = default_resolutions();
    // HTTPS with a certificate made at start and signed by itself.
    bool tls = false;
    // One line per request: method and outcome. Bodies, keys, tokens and signatures never reach it.
    std::function<void(const std::string&)> log;
};

// One request as it reached the stand-in, kept in memory for tests to look at.
struct ReceivedRequest {
    std::string path;
    std::string content_type;
    std::string body;
    std::string method; // empty when the body was not a request envelope
};

// The benchmark service on 127.0.0.1 and an ephemeral port: JSON-RPC 2.0 over POST to /v1/api.
// It answers the eleven methods, verifies every signature with OpenSSL, keeps uploads in memory
// and can replace the answer of a method by a fault.
class StandIn {
public:
    static constexpr int every_time = -1;

    static Expected<std::unique_ptr<StandIn>> start(StandInOptions options);

    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    int port() const;
    // "http://127.0.0.1:PORT/v1/api", or https in TLS mode.
    std::string url() const;
    // The certificate in PEM form in TLS mode, empty otherwise.
    const std::string& certificate_pem() const;

    // The next `times` requests of the method (all of them with every_time) meet the fault; a new
    // fault for the method replaces the one before.
    void inject(const std::string& method, Fault fault, int times = every_time);
    void clear_faults();

    std::vector<ReceivedRequest> received() const;
    std::vector<benchmark::Hardware> uploads() const;

    // Stops listening, cuts running delays short and waits for the requests in progress.
    void stop();

private:
    struct Impl;
    explicit StandIn(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace velgrane::service
