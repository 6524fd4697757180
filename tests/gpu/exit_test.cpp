#include "gpu/channels_input.h"
#include "gpu/kernel.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace velgrane {
namespace {

constexpr const char* child_variable = "VELGRANE_EXIT_TEST_CHILD";

// Run as a child process only: leaves launches queued, unwaited, when the process exits.
TEST(ProcessExit, ChildLeavesWorkQueued)
{
    if (!std::getenv(child_variable)) {
        GTEST_SKIP() << "runs only inside ProcessExit.QueuedWorkFinishesBeforeTheRuntimeIsTornDown";
    }
    const auto source = test::make_image(test::gpu_queue(), 10, 6, test::random_pixels(10 * 6, 44));
    // Channel buffers at several scales: launches over buffer sizes that no earlier run used.
    const ChannelScales scales{ChannelScale{0.5f, 0.5f}, ChannelScale{0.0f, 1.0f}, ChannelScale{0.25f, 0.34f},
        ChannelScale{1.0f, 1.0f}};
    ChannelsInput(test::gpu_queue(), source, {}, scales, ChannelFlags{true, true, true, true}).process();
}

// With a cold kernel cache the runtime compiles at first execution; a process that exits with
// that work still queued must wait for it rather than abort inside the compiler's teardown.
TEST(ProcessExit, QueuedWorkFinishesBeforeTheRuntimeIsTornDown)
{
    const auto cold_cache = std::filesystem::path(std::getenv("VELGRANE_TEST_TMP") ? std::getenv("VELGRANE_TEST_TMP")
                                                                                   : "/tmp") /
                            ("exit-test-pocl-" + std::to_string(::getpid()));
    std::filesystem::remove_all(cold_cache);
    std::filesystem::create_directories(cold_cache);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv(child_variable, "1", 1);
        ::setenv("POCL_CACHE_DIR", cold_cache.c_str(), 1);
        ::execl("/proc/self/exe", "exit_test_child", "--gtest_filter=ProcessExit.ChildLeavesWorkQueued",
            static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::filesystem::remove_all(cold_cache);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace velgrane
