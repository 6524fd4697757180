#include "app/options.h"

#include <getopt.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <ostream>

namespace velgrane::app {

namespace {

const option long_options[] = {
    {"title", required_argument, nullptr, 't'},
    {"container", required_argument, nullptr, 'c'},
    {"installation-path", required_argument, nullptr, 'i'},
    // Required in the long form too: "--output result.json" must not silently mean GUI mode.
    {"output", required_argument, nullptr, 'o'},
    {"device", required_argument, nullptr, 'd'},
    {"verbose", no_argument, nullptr, 'v'},
    {"list", no_argument, nullptr, 'l'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// Decimal with leading white space and an optional sign; what follows the digits is ignored
// ("2x" is 2). No digits at all, or a value outside 32 bits, is an error rather than a guess.
bool parse_device_index(const char* text, std::int32_t& index, std::string& error)
{
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    const char* end = p;
    while (std::isdigit(static_cast<unsigned char>(*end))) {
        ++end;
    }
    if (end == p) {
        error = std::string("device value \"") + text + "\" is not a number";
        return false;
    }
    std::uint64_t magnitude = 0;
    const auto [stop, failure] = std::from_chars(p, end, magnitude);
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int32_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int32_t>::max());
    if (failure != std::errc() || stop != end || magnitude > limit) {
        error = std::string("device value \"") + text + "\" is out of range";
        return false;
    }
    index = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                     : static_cast<std::int32_t>(magnitude);
    return true;
}

// The option as the user wrote it, for a message: "--name" without any "=value", or "-x".
std::string option_text(char* argv[], int index, int short_name)
{
    const std::string written = index > 0 && argv[index - 1] != nullptr ? argv[index - 1] : "";
    if (written.starts_with("--")) {
        return written.substr(0, written.find('='));
    }
    return short_name != 0 ? std::string("-") + static_cast<char>(short_name) : written;
}

} // namespace

ParsedOptions parse_options(int argc, char* argv[], ProgramSettings defaults)
{
    ParsedOptions parsed;
    parsed.settings = std::move(defaults);
    optind = 0; // a full reset of glibc's parser state, so the parser can run more than once
    // The parser stays quiet and tells a missing value (':') from an unknown option ('?'): both
    // are usage errors with a message of ours.
    opterr = 0;
    const std::string quiet_options = std::string(":") + short_options;
    const auto usage_error = [&](std::string text) {
        parsed.command = Command::usage_error;
        parsed.error = std::move(text);
        return parsed;
    };
    for (;;) {
        const int c = getopt_long(argc, argv, quiet_options.c_str(), long_options, nullptr);
        if (c == -1) {
            break;
        }
        if (c == ':') {
            return usage_error("option " + option_text(argv, optind, optopt) + " needs a value");
        }
        if (c == '?') {
            return usage_error("unknown option " + option_text(argv, optind, optopt));
        }
        // An empty value would otherwise pass as a choice: an empty container name is never
        // opened and the run would wait for it until the time limit.
        if (optarg != nullptr && *optarg == '\0') {
            return usage_error("option " + option_text(argv, optind, c) + " needs a value");
        }
        switch (c) {
        case 't':
            parsed.settings.title = optarg;
            break;
        case 'c':
            parsed.settings.container_id = optarg;
            break;
        case 'i':
            parsed.settings.installation_path = optarg;
            break;
        case 'o':
            parsed.settings.output_path = optarg;
            break;
        case 'd':
            if (!parse_device_index(optarg, parsed.settings.device_index, parsed.error)) {
                parsed.command = Command::usage_error;
                return parsed;
            }
            break;
        case 'v':
            parsed.settings.verbose = true;
            break;
        case 'l':
            parsed.command = Command::list;
            return parsed;
        case 'h':
            parsed.command = Command::help;
            return parsed;
        default:
            break;
        }
    }
    return parsed;
}

void print_usage(std::ostream& out, const char* program)
{
    out << "Usage " << program << " as command line: " << short_options << std::endl;
    out << "\t" << "--output|-o" << " define output file contains benchmark results " << std::endl;
    out << "\t" << "--list|-l" << " print available hardware devices (GPU)" << std::endl;
    out << "\t" << "--device|-d" << " define hardware device index to process benchmark" << std::endl;
    out << "\t" << "--verbose|-v" << " print progression output " << std::endl;
}

} // namespace velgrane::app
