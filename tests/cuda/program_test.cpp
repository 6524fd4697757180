// The CUDA program starts here without a driver: it lists no device and prints its usage.
#include "app/options.h"
#include "gpu/device_cache.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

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

Outcome run_program(const std::string& arguments)
{
    const char* tmp = std::getenv("VELGRANE_TEST_TMP");
    const std::string base = std::string(tmp ? tmp : "/tmp") + "/cuda_program_test_" + std::to_string(::getpid());
    const std::string command = std::string("'") + VELGRANE_CUDA_PROGRAM + "' " + arguments + " >'" + base
        + ".out' 2>'" + base + ".err' </dev/null";
    const int status = std::system(command.c_str());
    Outcome outcome;
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = read_file(base + ".out");
    outcome.err = read_file(base + ".err");
    return outcome;
}

TEST(CudaProgram, StartsAndListsTheCudaDevices)
{
    // The devices this process sees are the ones the program lists: none without a driver.
    const auto devices = velgrane::gpu_device_cache::instance().get_device_list();
    std::string expected;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        expected += "Device index: " + std::to_string(i) + "  [" + velgrane::device::get_name(devices[i]) + "]\n";
    }
    const auto r = run_program("-l");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
}

TEST(CudaProgram, HelpPrintsTheUsage)
{
    const auto r = run_program("-h");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::ostringstream usage;
    velgrane::app::print_usage(usage, VELGRANE_CUDA_PROGRAM);
    EXPECT_EQ(r.out, usage.str());
}

} // namespace
