#pragma once

#include "gpu/core/error.h"
#include "tools/service/standin.h"

#include <string>
#include <utility>
#include <vector>

namespace velgrane::service {

// What the program was asked for; the API key is resolved by load_api_key.
struct CommandLine {
    bool help = false;
    std::string api_public_key_text;
    std::string api_key_file;
    std::string resolutions_file;
    std::vector<std::string> resolutions;
    std::vector<std::pair<std::string, Fault>> faults;
    bool tls = false;
};

// getopt_long over argv; a usage error is Error 400 with its text.
Expected<CommandLine> parse_command_line(int argc, char** argv);

// The public key that get-auth-token must be signed with: --api-public-key, else the private key
// text in --api-key-file (a new key is made there, readable by its owner only, when the file does
// not exist), else the private key text in VELGRANE_CLIENT_API_KEY.
Expected<ed25519::keys::Public> load_api_key(const CommandLine& line);

Expected<std::vector<benchmark::Resolution>> load_resolutions(const CommandLine& line);

const char* usage_text();

} // namespace velgrane::service
