#include "app/entry.h"
#include "app/gui_mode.h"
#include "app/headless.h"
#include "engine/benchmark_store.h"
#include "tests/engine/store_access.h"

#include <gtest/gtest.h>

#include <stdexcept>

// Stands in for the window (the library's own is not linked in): it fails the way any step after
// the store is made may fail.
int velgrane::app::run_gui_mode(int, char*[], const ProgramSettings&, benchmark::state&)
{
    throw std::runtime_error("the window failed");
}

namespace velgrane {
namespace {

TEST(Entry, AFailureAfterTheStoreIsMadeStillEndsInTheOrderedShutdown)
{
    char program[] = "VelgraneBenchmarkOpenCL";
    char* argv[] = {program, nullptr};
    testing::internal::CaptureStderr();
    const int code = app::run_program(1, argv, "Velgrane Benchmark OpenCL");
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, app::run_failed);
    EXPECT_EQ(printed, "Velgrane Benchmark error: the window failed\n");
    EXPECT_TRUE(benchmark::store_test_access::is_shut_down(benchmark::state::instance()));
}

} // namespace
} // namespace velgrane
