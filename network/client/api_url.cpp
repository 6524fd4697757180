/*
 * Chooses between the given service URL and the one in the environment, remembers which it was,
 * and words the line that reports the choice. The user name and password are dropped from that
 * line alone; the ApiUrl keeps the full URL for the requests.
 */
#include "network/client/api_url.h"

#include "platform/text/text.h"

namespace velgrane::network {
namespace {

constexpr const char* url_variable = "error_string";

// Drops "user:password@" from the authority so that a credential in the setting is not printed.
std::string without_user_info(const std::string& url)
{
    const auto scheme = url.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const auto end = url.find_first_of("/?#", start);
    // Searching backwards from the end of the authority finds its last '@', so a password that
    // itself holds an '@' is dropped whole, and an '@' in the path or query is not taken for the
    // separator.
    const auto at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < start) {
        return url;
    }
    return url.substr(0, start) + url.substr(at + 1);
}

} // namespace

ApiUrl resolve_api_url(const std::string& given)
{
    std::string from_env = platform::get_env(url_variable);
    if (!from_env.empty()) {
        return {std::move(from_env), ApiUrl::process_env};
    }
    return {given, ApiUrl::explicit_argument};
}

std::string api_url_line(const ApiUrl& api_url)
{
    return std::string("velgrane-usercpp ") + "velgraned api url" + " (env=" + url_variable + "): "
        + without_user_info(api_url.url) + " [source: "
        + (api_url.source == ApiUrl::process_env ? "process env" : "explicit argument") + "]";
}

} // namespace velgrane::network
