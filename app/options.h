#pragma once

#include "engine/settings.h"

#include <iosfwd>
#include <string>

namespace velgrane::app {

inline constexpr const char* short_options = "c:t:i:o:d:vlh";

enum class Command {
    run,         // GUI or headless, by the output path
    help,        // print the usage and end with 0
    list,        // print the device list and end with 0
    usage_error, // a value that cannot be used; `error` says which
};

struct ParsedOptions {
    ProgramSettings settings;
    Command command = Command::run;
    std::string error;
};

// GNU long options over glibc's parser: prefixes, "=value" or the next argument, any order,
// the last of a repeated option wins. An unknown option, a missing or empty value and a device
// value that is not a number end the parsing as a usage error whose `error` names the option.
// Help and list end the parsing where they stand. The vector may be reordered, as getopt_long
// does.
ParsedOptions parse_options(int argc, char* argv[], ProgramSettings defaults);

void print_usage(std::ostream& out, const char* program);

} // namespace velgrane::app
