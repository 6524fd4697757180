/*
 * Builds the endpoint address from a build-time base URL and picks the client key, with the
 * environment taking precedence over the build setting.
 */
#include "network/client/service_settings.h"

#include "platform/text/text.h"

#ifndef VELGRANE_SERVICE_URL_SETTING
#define VELGRANE_SERVICE_URL_SETTING ""
#endif
#ifndef VELGRANE_CLIENT_API_KEY_SETTING
#define VELGRANE_CLIENT_API_KEY_SETTING ""
#endif

namespace velgrane::network {

std::string service_api_url()
{
    std::string url = VELGRANE_SERVICE_URL_SETTING;
    // The path brings its own leading slash, so a base ending in "//" still yields one slash
    // before "v1".
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url + service_api_path;
}

std::string client_api_key()
{
    std::string key = platform::get_env("VELGRANE_CLIENT_API_KEY");
    return key.empty() ? std::string(VELGRANE_CLIENT_API_KEY_SETTING) : key;
}

} // namespace velgrane::network
