/*
 * Decides whether a service URL may be used, by letting libcurl's own parser split it and then
 * testing scheme and host. The transfer uses libcurl as well, so check and request rest on the
 * same reading of the text. An empty Error means the URL is accepted.
 */
#include "network/transport/service_url.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace velgrane::network {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct PartDeleter {
    void operator()(char* part) const { curl_free(part); }
};

std::string lower(std::string text)
{
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string url_part(CURLU* url, CURLUPart which)
{
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, 0) != CURLUE_OK || raw == nullptr) {
        return {};
    }
    // libcurl allocates the part it returns, and the caller must release it with curl_free.
    const std::unique_ptr<char, PartDeleter> part(raw);
    return part.get();
}

bool is_loopback_host(const std::string& host)
{
    if (host == "localhost") {
        return true;
    }
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    // libcurl keeps the brackets of an IPv6 host, while inet_pton wants the bare address: [::1]
    // becomes ::1.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        in6_addr v6{};
        const std::string inner = host.substr(1, host.size() - 2);
        return inet_pton(AF_INET6, inner.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
    }
    return false;
}

} // namespace

Error check_service_url(const std::string& url)
{
    const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed) {
        return {400, "The service URL could not be parsed"};
    }
    // No flags are given, so a text without a scheme fails here instead of having one guessed.
    if (const CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK) {
        return {400, std::string("The service URL is not valid: ") + curl_url_strerror(rc)};
    }
    const std::string scheme = lower(url_part(parsed.get(), CURLUPART_SCHEME));
    if (scheme == "https") {
        return {};
    }
    if (scheme == "http") {
        if (is_loopback_host(lower(url_part(parsed.get(), CURLUPART_HOST)))) {
            return {};
        }
        return {400, "The service URL must use https unless it names a loopback address"};
    }
    return {400, "The service URL must use https"};
}

} // namespace velgrane::network
