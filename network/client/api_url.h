#pragma once

#include <string>

namespace velgrane::network {

// The URL a client talks to, and where it came from.
struct ApiUrl {
    enum Source : int { explicit_argument = 0, process_env = 1 };

    std::string url;
    int source = explicit_argument;
};

// The environment variable "error_string", when set and not empty, replaces the given URL.
ApiUrl resolve_api_url(const std::string& given);

// "velgrane-usercpp velgraned api url (env=error_string): URL [source: ...]". A user name and
// password written into the URL are left out of the line.
std::string api_url_line(const ApiUrl& api_url);

} // namespace velgrane::network
