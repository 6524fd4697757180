/*
 * Runs the built OpenCL program with a command line and compares its exit code and output streams
 * with values worked out in the test process. Help and device listing must end with 0 and print
 * exactly the expected text, while rejected arguments must end with 2, explain themselves on
 * standard error and leave standard output empty.
 */
#include "app/options.h"
#include "gpu/device_cache.h"
#include "tests/platform/support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Runs the OpenCL program with the arguments (already quoted for the shell).
velgrane::test::ProgramRun run_program(const std::string& arguments)
{
    return velgrane::test::run_program(VELGRANE_OPENCL_PROGRAM, arguments);
}

TEST(Program, HelpPrintsTheUsageAndEndsWithZero)
{
    // The last case puts a bad device value after --help: help still wins, although a bad -d alone
    // ends with 2.
    for (const char* args : {"-h", "--help", "-v --help -d x"}) {
        SCOPED_TRACE(args);
        const auto r = run_program(args);
        EXPECT_EQ(r.exit_code, 0);
        std::ostringstream usage;
        velgrane::app::print_usage(usage, VELGRANE_OPENCL_PROGRAM);
        EXPECT_EQ(r.out, usage.str());
    }
}

TEST(Program, ListPrintsTheDevicesAndEndsWithZero)
{
    const auto devices = velgrane::gpu_device_cache::instance().get_device_list();
    // An empty list would make the expected text empty too, so the listing is compared only when a
    // device exists.
    ASSERT_FALSE(devices.empty());
    std::string expected;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        expected += "Device index: " + std::to_string(i) + "  [" + velgrane::device::get_name(devices[i]) + "]\n";
    }
    for (const char* args : {"-l", "-o r.json -l", "--list"}) {
        SCOPED_TRACE(args);
        const auto r = run_program(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, expected);
    }
}

TEST(Program, ADeviceValueThatIsNotANumberIsAUsageError)
{
    const auto r = run_program("-d abc -o r.json");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("\"abc\""), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(Program, UnknownOptionsAndEmptyValuesAreUsageErrors)
{
    const struct {
        const char* args;
        const char* error;
    } cases[] = {
        {"--container= -o r.json", "option --container needs a value"},
        {"-o r.json --bogus", "unknown option --bogus"},
        {"-o", "option -o needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto r = run_program(c.args);
        EXPECT_EQ(r.exit_code, 2);
        // The whole stream is compared, so one line is expected: the program's path, a colon and
        // the message.
        EXPECT_EQ(r.err, std::string(VELGRANE_OPENCL_PROGRAM) + ": " + c.error + "\n");
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
