#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace velgrane::network {

// The compact JSON-RPC 2.0 request text: members in byte order of their keys ("id", "jsonrpc",
// "method", "params"), the id as decimal text, non-ASCII as raw UTF-8. Invalid UTF-8 raises the
// JSON library's type error.
std::string make_request_body(const std::string& method, const nlohmann::json& params, std::uint32_t id);

} // namespace velgrane::network
