// What the CUDA program does on a machine without the driver or without a device: it lists
// nothing, lends no queue, and every GPU object fails with the CUDA check's text.
#include "gpu/backend.h"
#include "gpu/device_cache.h"
#include "gpu/function.h"
#include "gpu/memory_holder.h"
#include "gpu/queue_branch.h"
#include "gpu/texture_holder.h"
#include "src/platforms/cuda/device_cache.h"
#include "src/platforms/cuda/driver_api.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace velgrane {
namespace {

// The nulls and failures expected here hold only where no device is listed, so SetUp skips the
// test otherwise. The plain TEST at the end needs no such guard: it passes its own numbers and
// touches no device.
class CudaWithoutDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the expectations below are not
        // tried against a real device.
        if (!gpu_device_cache::instance().get_device_list().empty()) {
            GTEST_SKIP() << "a CUDA device is present";
        }
    }
};

TEST_F(CudaWithoutDevice, TheCacheListsNothingAndLendsNoQueue)
{
    auto& cache = gpu_device_cache::instance();
    for (int mask : {2, 4, 6, 8, 14}) {
        EXPECT_TRUE(cache.get_device_list(mask).empty()) << mask;
    }
    EXPECT_EQ(cache.get_default_device(), nullptr);
    EXPECT_EQ(cache.get_device(0), nullptr);
    EXPECT_EQ(cache.get_command_queue(0), nullptr);
    EXPECT_EQ(cache.get_default_command_queue(), nullptr);
    // The address of a local int plays a queue that the cache did not lend: handing it back must
    // be refused with false, and asking for a queue beside it must give null.
    int not_a_queue = 0;
    EXPECT_FALSE(cache.return_command_queue(&not_a_queue));
    EXPECT_EQ(cache.get_command_queue_beside(&not_a_queue), nullptr);
    const QueueBranch branch(nullptr);
    EXPECT_FALSE(branch.is_parallel());
    EXPECT_EQ(device::get_id(nullptr), -1);
    EXPECT_EQ(device::get_name(nullptr), "unknown");
}

// Without a queue there is no context to work in: each object reports the failed query.
TEST_F(CudaWithoutDevice, ObjectsWithoutAQueueFailWithTheCheckText)
{
    // Searching backwards from position 0 can match only at the start, which makes the first check
    // a prefix test. The text between the two parts is not compared, but the failed expression is,
    // so rewording that check means changing this string.
    const auto expect_check_text = [](const std::string& text) {
        EXPECT_EQ(text.rfind("CUDA error at ", 0), 0u) << text;
        EXPECT_NE(text.find("), kernel: ; : cuStreamGetCtx(get_cu_command_queue(), &device_ref_.context)"),
            std::string::npos)
            << text;
    };
    try {
        TextureHolder::Make(nullptr, TextureDesc{64, 36, 1, 4, TextureDesc::rgba16float});
        // ADD_FAILURE records the failure and carries on, so one object made by mistake does not
        // hide the results of the next ones.
        ADD_FAILURE() << "an image was made";
    } catch (const texture::memory_exception& e) {
        expect_check_text(e.what());
    }
    try {
        MemoryHolder::Make(nullptr, nullptr, 256, 1);
        ADD_FAILURE() << "a buffer was made";
    } catch (const std::runtime_error& e) {
        expect_check_text(e.what());
    }
    try {
        backend::order_queue_after(nullptr, nullptr);
        ADD_FAILURE() << "queues were ordered";
    } catch (const std::runtime_error& e) {
        expect_check_text(e.what());
    }
    try {
        Function(nullptr, "kernel_velgrane_pass");
        ADD_FAILURE() << "a kernel was found";
    } catch (const std::runtime_error& e) {
        expect_check_text(e.what());
    }
}

TEST(CudaDefaultDevice, TheMostMultiprocessorsWinTheFirstOnATie)
{
    struct Case {
        std::vector<int> multiprocessors;
        std::size_t index;
    };
    // In {5, 0, 7, 7} the first 7 wins, which gives index 2. An empty list also gives 0, so a
    // caller must know that the list has an entry before using the result as an index.
    const Case cases[] = {
        {{20, 28}, 1},
        {{28, 28}, 0},
        {{28, 20}, 0},
        {{5, 0, 7, 7}, 2},
        {{0, 0}, 0},
        {{}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cuda::default_device_index(c.multiprocessors), c.index);
    }
}

} // namespace
} // namespace velgrane
