#include "network/transport/envelope.h"

namespace velgrane::network {

std::string make_request_body(const std::string& method, const nlohmann::json& params, std::uint32_t id)
{
    // nlohmann::json keeps object members in a std::map, which gives the byte order of the keys at
    // every level of the params as well.
    const nlohmann::json envelope = {
        {"id", std::to_string(id)},
        {"jsonrpc", "2.0"},
        {"method", method},
        {"params", params},
    };
    return envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

} // namespace velgrane::network
