#include "app/options.h"
#include "gpu/device_cache.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Outcome {
    int exit_code = -1;
    std::string out;
    std::string err;
};

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the OpenCL program with the arguments (already quoted for the shell).
Outcome run_program(const std::string& arguments)
{
    const char* tmp = std::getenv("VELGRANE_TEST_TMP");
    const std::string base = std::string(tmp ? tmp : "/tmp") + "/program_test_" + std::to_string(::getpid());
    const std::string command = std::string("'") + VELGRANE_OPENCL_PROGRAM + "' " + arguments + " >'" + base
        + ".out' 2>'" + base + ".err' </dev/null";
    const int status = std::system(command.c_str());
    Outcome outcome;
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = read_file(base + ".out");
    outcome.err = read_file(base + ".err");
    return outcome;
}

TEST(Program, HelpPrintsTheUsageAndEndsWithZero)
{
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

TEST(Program, WindowModeSaysItIsNotAvailable)
{
    const auto r = run_program("");
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("not available"), std::string::npos) << r.err;
}

} // namespace
