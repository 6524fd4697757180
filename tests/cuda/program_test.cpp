// The CUDA program starts here without a driver: it lists no device and prints its usage.
#include "app/options.h"
#include "gpu/device_cache.h"
#include "tests/platform/support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

velgrane::test::ProgramRun run_program(const std::string& arguments)
{
    return velgrane::test::run_program(VELGRANE_CUDA_PROGRAM, arguments);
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
