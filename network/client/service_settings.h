#pragma once

#include <string>

namespace velgrane::network {

// Path of the JSON-RPC endpoint below the service's base URL.
inline constexpr const char* service_api_path = "/v1/api";

// The endpoint of the benchmark service: the build's base URL followed by the API path.
std::string service_api_url();

// The client API key text: VELGRANE_CLIENT_API_KEY, else the build setting; empty when neither
// holds one. It never appears in a message or a log line.
std::string client_api_key();

} // namespace velgrane::network
