/*
 * Turns the program's arguments into a CommandLine, from which two loaders later derive the API
 * public key and the resolution list. Parsing checks the options, the fault texts and the pairs of
 * options that exclude each other, but opens no file, so a usage error or a request for help
 * leaves no new key file behind. A private key text serves only to derive the public key, and
 * load_api_key wipes the text it holds once that is done.
 */
#include "tools/service/command_line.h"

#include "network/signing/seed.h"
#include "platform/text/text.h"

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace velgrane::service {
namespace {

// The ids start above the range of character codes, so none can be confused with the '?' that
// getopt_long returns for a bad option.
enum option_id : int {
    opt_api_public_key = 1000,
    opt_api_key_file,
    opt_resolutions_file,
    opt_resolution,
    opt_fault,
    opt_tls,
    opt_help,
};

// A private key text that nobody else can read, written once.
Expected<std::string> create_api_key_file(const std::string& path)
{
    const auto seed = ed25519::Seed::generate();
    if (!seed) {
        return std::unexpected(seed.error());
    }
    ed25519::keys::Private key = ed25519::keys::Private::expand(*seed);
    std::string text = key.encode();
    // The expanded key is no longer needed once its text exists. OPENSSL_cleanse is used because a
    // compiler may drop a plain memset on memory that is not read again.
    OPENSSL_cleanse(key.data(), key.size());
    // O_EXCL makes the call fail if the file has appeared since the caller looked, so an existing
    // key is not overwritten. The mode is given at creation, which leaves no moment when the file
    // is open to other users.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return unexpected_error(400, "The API key file " + path + " could not be created: " + std::strerror(errno));
    }
    const std::string line = text + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // close stands first in the condition so that the descriptor is released even after a failed
    // write. A short write counts as a failure too.
    if (::close(fd) != 0 || !written) {
        return unexpected_error(400, "The API key file " + path + " could not be written");
    }
    return text;
}

// Returns the private key text in the file, making a new key there when the path does not exist.
// F_OK asks only about existence, so a file that is there but not readable ends in an error
// instead of a new key. Text read from a file keeps its final newline, while a newly made key is
// returned without one.
Expected<std::string> read_api_key_file(const std::string& path)
{
    if (::access(path.c_str(), F_OK) != 0) {
        return create_api_key_file(path);
    }
    std::ifstream file(path);
    if (!file) {
        return unexpected_error(400, "The API key file " + path + " could not be read");
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The origin opens the error message, so that the user learns which source held the bad text
// without the text itself being shown.
Expected<ed25519::keys::Public> public_key_of(const std::string& private_text, const std::string& origin)
{
    const auto pair = ed25519::keys::Pair::from_private(private_text);
    if (!pair) {
        return unexpected_error(400, origin + " does not hold a private key text");
    }
    return pair->public_key;
}

} // namespace

const char* usage_text()
{
    return "Usage: velgrane-service [OPTION]...\n"
           "Stand-in benchmark service: JSON-RPC 2.0 over POST to /v1/api on 127.0.0.1, ephemeral port.\n"
           "Once listening it writes one line to standard output and then one line per request to\n"
           "standard error:\n"
           "  velgrane-service port=PORT url=URL\n"
           "\n"
           "  --api-public-key=TEXT     accept get-auth-token signed with this public key text\n"
           "  --api-key-file=PATH       the client API private key text in PATH; made there (mode 0600)\n"
           "                            when PATH does not exist. Without either option the private key\n"
           "                            text comes from VELGRANE_CLIENT_API_KEY\n"
           "  --resolutions-file=PATH   the resolution list: a JSON array of {\"id\", \"name\", \"width\",\n"
           "                            \"height\"}\n"
           "  --resolution=WxH[:NAME]   one resolution of the list (repeatable; ids r1, r2, ...);\n"
           "                            without these and a file: 64x36 and 128x72\n"
           "  --fault=METHOD:KIND[:ARG] answer every METHOD request with a fault (repeatable). KIND:\n"
           "                            error:CODE:MESSAGE, error-no-code:MESSAGE, malformed-json, html,\n"
           "                            http-500:CODE:MESSAGE, delay:MILLISECONDS, drop, reply:BODY\n"
           "  --tls                     HTTPS with a self-signed certificate made at start\n"
           "  --help                    this text\n"
           "\n"
           "Runs until SIGINT or SIGTERM. Exit status: 0 after a signal, 1 when it cannot start,\n"
           "2 for a usage error.\n";
}

Expected<CommandLine> parse_command_line(int argc, char** argv)
{
    static const option options[] = {
        {"api-public-key", required_argument, nullptr, opt_api_public_key},
        {"api-key-file", required_argument, nullptr, opt_api_key_file},
        {"resolutions-file", required_argument, nullptr, opt_resolutions_file},
        {"resolution", required_argument, nullptr, opt_resolution},
        {"fault", required_argument, nullptr, opt_fault},
        {"tls", no_argument, nullptr, opt_tls},
        {"help", no_argument, nullptr, opt_help},
        {nullptr, 0, nullptr, 0},
    };
    CommandLine line;
    optind = 0; // restart getopt: the parser may run more than once in a process
    // Silences getopt's own messages; the default case below reports the problem as an Error
    // instead.
    opterr = 0;
    for (;;) {
        const int id = getopt_long(argc, argv, "", options, nullptr);
        if (id == -1) {
            break;
        }
        switch (id) {
        // When an option with a single value is repeated, the last one wins, whereas --resolution
        // and --fault collect their values in the order given.
        case opt_api_public_key:
            line.api_public_key_text = optarg;
            break;
        case opt_api_key_file:
            line.api_key_file = optarg;
            break;
        case opt_resolutions_file:
            line.resolutions_file = optarg;
            break;
        case opt_resolution:
            line.resolutions.emplace_back(optarg);
            break;
        case opt_fault: {
            // Parsing the fault here makes a wrong method or kind a usage error, found before the
            // service starts.
            auto fault = parse_fault(optarg);
            if (!fault) {
                return std::unexpected(fault.error());
            }
            line.faults.push_back(std::move(*fault));
            break;
        }
        case opt_tls:
            line.tls = true;
            break;
        case opt_help:
            line.help = true;
            break;
        default:
            // getopt_long has already stepped past the option it rejects, so the one before optind
            // is named: with --bogus as the first argument, optind is 2 and argv[1] is shown.
            return unexpected_error(400, std::string("Unknown option or missing argument: ")
                    + (optind > 0 && optind <= argc ? argv[optind - 1] : "?"));
        }
    }
    // The program takes options only, so whatever getopt_long leaves over is refused.
    if (optind < argc) {
        return unexpected_error(400, std::string("Unexpected argument: ") + argv[optind]);
    }
    // An empty text stands for an option that was not given, so --api-key-file= with nothing after
    // it counts as absent.
    if (!line.api_public_key_text.empty() && !line.api_key_file.empty()) {
        return unexpected_error(400, "Give --api-public-key or --api-key-file, not both");
    }
    if (!line.resolutions_file.empty() && !line.resolutions.empty()) {
        return unexpected_error(400, "Give --resolutions-file or --resolution, not both");
    }
    return line;
}

Expected<ed25519::keys::Public> load_api_key(const CommandLine& line)
{
    // parse_command_line lets at most one of the two key options through, so the order here
    // matters only against the environment variable, which is the last resort.
    if (!line.api_public_key_text.empty()) {
        const auto key = ed25519::keys::Public::from_text(line.api_public_key_text);
        if (!key) {
            return unexpected_error(400, "--api-public-key is not a public key text");
        }
        return *key;
    }
    if (!line.api_key_file.empty()) {
        auto text = read_api_key_file(line.api_key_file);
        if (!text) {
            return std::unexpected(text.error());
        }
        auto key = public_key_of(*text, "The API key file " + line.api_key_file);
        // Wiped before the result is returned, so the text is cleared also when it held no valid
        // key.
        OPENSSL_cleanse(text->data(), text->size());
        return key;
    }
    std::string text = platform::get_env("VELGRANE_CLIENT_API_KEY");
    if (text.empty()) {
        return unexpected_error(400, "No API key: give --api-public-key or --api-key-file, or set VELGRANE_CLIENT_API_KEY");
    }
    auto key = public_key_of(text, "VELGRANE_CLIENT_API_KEY");
    OPENSSL_cleanse(text.data(), text.size());
    return key;
}

// Uses the file if one was named, else the --resolution options, else the built-in list. The ids
// follow the order of the options and count from 1, so --resolution=64x36 --resolution=128x72
// gives r1 and r2. The first bad text ends the loading with its error.
Expected<std::vector<benchmark::Resolution>> load_resolutions(const CommandLine& line)
{
    if (!line.resolutions_file.empty()) {
        return read_resolutions_file(line.resolutions_file);
    }
    if (line.resolutions.empty()) {
        return default_resolutions();
    }
    std::vector<benchmark::Resolution> list;
    for (std::size_t i = 0; i < line.resolutions.size(); ++i) {
        auto r = parse_resolution(line.resolutions[i], "r" + std::to_string(i + 1));
        if (!r) {
            return std::unexpected(r.error());
        }
        list.push_back(std::move(*r));
    }
    return list;
}

} // namespace velgrane::service
