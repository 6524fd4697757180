#pragma once

#include "gpu/core/error.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>

namespace velgrane::network {

// The parsed reply of a call, or the failure of its transfer.
using JsonResult = Expected<nlohmann::json>;

// Posts one JSON-RPC 2.0 request to the service URL and hands back the reply parsed as JSON.
// It knows nothing of signing or of "result" and "error".
class HttpRpc {
public:
    static constexpr std::int64_t default_timeout_seconds = 60;

    explicit HttpRpc(std::string url);

    const std::string& url() const noexcept { return url_; }

    // One POST on its own connection, blocking until the reply is complete, the transfer fails or
    // the time-out (whole seconds, the whole transfer) expires. The server certificate and host
    // name are verified. The HTTP status is not looked at: a 500 whose body is JSON is a reply.
    // Every failure is Error 400: libcurl's text for the transfer, the JSON library's text for a
    // reply that is not JSON or for parameters that cannot be written (nothing is sent then), or
    // the refusal of a plain-http URL that is not on a loopback address.
    JsonResult call(const std::string& method, const nlohmann::json& params, std::uint32_t id,
        std::int64_t timeout_seconds) const;

    // libcurl write function: appends size x count bytes to the std::string behind buffer.
    static std::size_t write_callback(char* data, std::size_t size, std::size_t count, void* buffer);

    // Runs body at once on the calling thread; an exception that escapes it becomes Error 400
    // with its text. Body returns an Expected.
    template <typename Body>
    static std::invoke_result_t<Body&> execute(Body&& body) noexcept;

private:
    std::string url_;
};

template <typename Body>
std::invoke_result_t<Body&> HttpRpc::execute(Body&& body) noexcept
{
    using Result = std::invoke_result_t<Body&>;
    try {
        return body();
    } catch (const std::exception& e) {
        return Result(unexpected_error(400, e.what()));
    } catch (...) {
        return Result(unexpected_error(400, "Unknown failure"));
    }
}

} // namespace velgrane::network
