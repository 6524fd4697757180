/*
 * Checks the command line parser by comparing whole results for many argument lists. `parse` turns
 * a list of literals into the argc and argv of a real program start and calls parse_options with a
 * known default title. The tests then look at the command, the settings and the error text, and
 * last at the printed usage.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace {

using velgrane::ProgramSettings;
using velgrane::app::Command;
using velgrane::app::ParsedOptions;

// getopt_long wants writable strings and may reorder them.
ParsedOptions parse(std::initializer_list<const char*> args)
{
    // The first entry stands for the program name, which option parsing skips.
    std::vector<std::string> storage{"prog"};
    storage.insert(storage.end(), args.begin(), args.end());
    // Pointers are taken only once `storage` is complete: a later insert could move the strings
    // and leave them dangling.
    std::vector<char*> argv;
    for (auto& s : storage) {
        argv.push_back(s.data());
    }
    // argv ends with a null pointer that argc does not count, as in main.
    argv.push_back(nullptr);
    ProgramSettings defaults;
    defaults.title = "Default Title";
    // The argument strings die on return, so the result has to own its text. Nothing here resets
    // getopt's global position, so repeated calls rely on parse_options to do it.
    return velgrane::app::parse_options(static_cast<int>(storage.size()), argv.data(), defaults);
}

// `args` is only a view. The lists stay alive because the table is written as one braced
// initialiser, which ties them to `cases`; a Case assigned from a temporary list would not keep
// its strings.
struct Case {
    const char* name;
    std::initializer_list<const char*> args;
    Command command;
    std::string output;
    int device;
    bool verbose;
};

TEST(ParseOptions, TableOfCommandLines)
{
    // The expected settings of a failing row show how far parsing got. Options before the error
    // keep their effect, as verbose does in "-v -z", and later ones are not read, so the empty
    // title leaves the output path empty. Help stops in the same way, before the bad device value.
    // A rejected device leaves the default -1. The lowest value is spelt as a subtraction because
    // 2147483648 does not fit an int before the minus sign applies.
    const Case cases[] = {
        {"nothing", {}, Command::run, "", -1, false},
        {"short output", {"-o", "r.json"}, Command::run, "r.json", -1, false},
        {"short output attached", {"-or.json"}, Command::run, "r.json", -1, false},
        {"long output, next argument", {"--output", "r.json"}, Command::run, "r.json", -1, false},
        {"long output with equals", {"--output=r.json"}, Command::run, "r.json", -1, false},
        {"long prefixes", {"--out=r.json", "--verb", "--dev", "3"}, Command::run, "r.json", 3, true},
        {"repeated options, last wins", {"-o", "a.json", "--output=b.json", "-d", "1", "--device=4"},
            Command::run, "b.json", 4, false},
        {"options after and between arguments", {"stray", "-v", "other", "-d", "2"}, Command::run, "", 2, true},
        {"trailing characters after the number", {"-d", "2x"}, Command::run, "", 2, false},
        {"white space and plus sign", {"-d", "  +7"}, Command::run, "", 7, false},
        {"negative means the default device", {"-d", "-5"}, Command::run, "", -5, false},
        {"lowest 32-bit value", {"-d", "-2147483648"}, Command::run, "", -2147483647 - 1, false},
        {"device not a number", {"-d", "x"}, Command::usage_error, "", -1, false},
        {"device empty", {"--device="}, Command::usage_error, "", -1, false},
        {"sign without digits", {"-d", "-"}, Command::usage_error, "", -1, false},
        {"device beyond 32 bits", {"-d", "2147483648"}, Command::usage_error, "", -1, false},
        {"device far beyond 64 bits", {"-d", "99999999999999999999999"}, Command::usage_error, "", -1, false},
        {"help stops at once", {"-v", "-h", "-d", "x"}, Command::help, "", -1, true},
        {"long help", {"--help"}, Command::help, "", -1, false},
        {"list with an output path", {"-o", "r.json", "-l"}, Command::list, "r.json", -1, false},
        {"long list prefix", {"--li"}, Command::list, "", -1, false},
        {"unknown long option", {"--bogus", "-v"}, Command::usage_error, "", -1, false},
        {"unknown short option", {"-v", "-z"}, Command::usage_error, "", -1, true},
        {"short option without its value", {"-v", "-o"}, Command::usage_error, "", -1, true},
        {"long output without its value", {"--output"}, Command::usage_error, "", -1, false},
        {"empty container", {"--container="}, Command::usage_error, "", -1, false},
        {"empty container as the next argument", {"-c", ""}, Command::usage_error, "", -1, false},
        {"empty output", {"--output="}, Command::usage_error, "", -1, false},
        {"empty title", {"-t", "", "-o", "r.json"}, Command::usage_error, "", -1, false},
        {"empty installation path", {"--installation-path="}, Command::usage_error, "", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        const auto parsed = parse(c.args);
        // The parser itself stays quiet; the entry prints the error.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(parsed.command, c.command);
        EXPECT_EQ(parsed.settings.output_path, c.output);
        EXPECT_EQ(parsed.settings.device_index, c.device);
        EXPECT_EQ(parsed.settings.verbose, c.verbose);
        // An error text is present exactly when the command is usage_error, so help and list must
        // leave it empty.
        EXPECT_EQ(parsed.error.empty(), c.command != Command::usage_error) << parsed.error;
    }
}

TEST(ParseOptions, TextOptionsAndDefaults)
{
    auto parsed = parse({"--title", "My Bench", "-c", "com.example.box", "--installation-path=/opt/vb"});
    EXPECT_EQ(parsed.settings.title, "My Bench");
    EXPECT_EQ(parsed.settings.container_id, "com.example.box");
    EXPECT_EQ(parsed.settings.installation_path, "/opt/vb");

    // The empty list passes the program name alone. It also shows that nothing from the parse
    // before is carried over.
    parsed = parse({});
    EXPECT_EQ(parsed.settings.title, "Default Title");
    EXPECT_EQ(parsed.settings.container_id, "com.velgrane.benchmark.v1");
    EXPECT_TRUE(parsed.settings.installation_path.empty());
    EXPECT_TRUE(parsed.settings.library_path.empty());
}

TEST(ParseOptions, ErrorsNameTheOffendingOption)
{
    struct ErrorCase {
        std::initializer_list<const char*> args;
        std::string error;
    };
    // The option is named as typed: the prefix "--contain" is not completed, the value after
    // "--bogus=" is dropped, and in the cluster "-vz" only the unknown letter is reported.
    const ErrorCase cases[] = {
        {{"--bogus=3"}, "unknown option --bogus"},
        {{"-vz"}, "unknown option -z"},
        {{"--output"}, "option --output needs a value"},
        {{"-o"}, "option -o needs a value"},
        {{"--contain="}, "option --contain needs a value"},
        {{"-c", ""}, "option -c needs a value"},
        {{"-d", "abc"}, "device value \"abc\" is not a number"},
    };
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(error);
        EXPECT_EQ(parse(args).error, error);
    }
}

TEST(PrintUsage, FiveLines)
{
    std::ostringstream out;
    velgrane::app::print_usage(out, "/usr/bin/prog");
    // The comparison is exact, including the blank before the line break in the output and verbose
    // lines. In the option string a colon follows each letter that takes a value.
    EXPECT_EQ(out.str(),
        "Usage /usr/bin/prog as command line: c:t:i:o:d:vlh\n"
        "\t--output|-o define output file contains benchmark results \n"
        "\t--list|-l print available hardware devices (GPU)\n"
        "\t--device|-d define hardware device index to process benchmark\n"
        "\t--verbose|-v print progression output \n");
}

} // namespace
