/*
 * Sends a JSON-RPC request over libcurl and parses what comes back. A call first checks the URL,
 * then builds the body, and only then touches the network, so a refused URL or unwritable
 * parameters send nothing. The whole sequence runs inside execute, which turns exceptions from the
 * JSON library into errors.
 */
#include "network/transport/http_rpc.h"

#include "network/transport/envelope.h"
#include "network/transport/service_url.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace velgrane::network {
namespace {

// Lets the handle be freed on every way out of a call, a throwing parse included.
struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

void global_init_once()
{
    // Done here rather than left to the first easy handle so that two threads starting their first
    // calls together never race on libcurl's set-up.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

JsonResult transfer_failed(CURLcode code) { return unexpected_error(400, curl_easy_strerror(code)); }

} // namespace

HttpRpc::HttpRpc(std::string url) : url_(std::move(url)) {}

std::size_t HttpRpc::write_callback(char* data, std::size_t size, std::size_t count, void* buffer)
{
    // libcurl takes a returned count other than the one it delivered as a write error and aborts
    // the transfer.
    const std::size_t length = size * count;
    static_cast<std::string*>(buffer)->append(data, length);
    return length;
}

JsonResult HttpRpc::call(
    const std::string& method, const nlohmann::json& params, std::uint32_t id, std::int64_t timeout_seconds) const
{
    return execute([&]() -> JsonResult {
        if (Error refused = check_service_url(url_)) {
            return std::unexpected(std::move(refused));
        }
        const std::string body = make_request_body(method, params, id);

        global_init_once();
        const std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
        if (!handle) {
            return transfer_failed(CURLE_FAILED_INIT);
        }
        std::string reply;
        CURL* h = handle.get();
        // The option calls only fail for a libcurl built without them; perform then reports it.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        // libcurl keeps this pointer without copying the text, so body must outlive the perform
        // call.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        // libcurl takes 0 as no time-out at all.
        curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(timeout_seconds));
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpRpc::write_callback);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);

        if (const CURLcode code = curl_easy_perform(h); code != CURLE_OK) {
            return transfer_failed(code);
        }
        // Throws on a reply that is not JSON, an empty one included; execute catches it.
        return nlohmann::json::parse(reply, nullptr, true, false);
    });
}

} // namespace velgrane::network
