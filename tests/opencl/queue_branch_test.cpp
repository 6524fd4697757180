// A branch queue's order against its main queue, seen on the device: a queue held back by a
// user event shows whether commands of the other queue wait for it.
#include "gpu/device_cache.h"
#include "gpu/queue_branch.h"
#include "tests/gpu/support/gpu_test.h"
#include "tests/gpu/support/queue_gate.h"

#include <gtest/gtest.h>

#include <vector>

namespace velgrane {
namespace {

using test::QueueGate;
using test::QueueMarker;
using test::queue_done;
using test::queue_settle;

TEST(QueueBranch, TheBranchWaitsForMainAtTheForkAndMainForTheBranchAtTheJoin)
{
    const void* main = test::gpu_queue();
    ASSERT_NE(main, nullptr);
    {
        QueueGate held(main);
        QueueBranch branch(main);
        ASSERT_TRUE(branch.is_parallel());
        EXPECT_NE(branch.queue(), main);
        QueueMarker after_fork(branch.queue());
        EXPECT_FALSE(after_fork.completes_within(queue_settle));
        held.release();
        EXPECT_TRUE(after_fork.completes_within(queue_done));
    }
    {
        QueueBranch branch(main);
        ASSERT_TRUE(branch.is_parallel());
        QueueGate held(branch.queue());
        // Before the join main runs beside the held branch.
        QueueMarker before_join(main);
        EXPECT_TRUE(before_join.completes_within(queue_done));
        branch.join();
        QueueMarker after_join(main);
        EXPECT_FALSE(after_join.completes_within(queue_settle));
        held.release();
        EXPECT_TRUE(after_join.completes_within(queue_done));
    }
}

TEST(QueueBranch, TheQueueGivenBackWaitsForWhatMainEnqueuedBeforeTheEnd)
{
    auto& cache = gpu_device_cache::instance();
    const void* main = test::gpu_queue();
    ASSERT_NE(main, nullptr);
    const void* lent = nullptr;
    {
        QueueBranch branch(main);
        ASSERT_TRUE(branch.is_parallel());
        lent = branch.queue();
        QueueGate held(main);
        branch.end();
        EXPECT_EQ(branch.queue(), main);
        EXPECT_FALSE(branch.is_parallel());
        // The cache lends the first free queue of the context: the one just given back.
        const void* next_user = cache.get_command_queue_beside(main);
        ASSERT_EQ(next_user, lent);
        QueueMarker next_use(next_user);
        EXPECT_FALSE(next_use.completes_within(queue_settle));
        held.release();
        EXPECT_TRUE(next_use.completes_within(queue_done));
        EXPECT_TRUE(cache.return_command_queue(next_user));
    }
    {
        // The destructor ends a branch left open.
        { QueueBranch branch(main); }
        const void* again = cache.get_command_queue_beside(main);
        EXPECT_EQ(again, lent);
        EXPECT_TRUE(cache.return_command_queue(again));
    }
}

TEST(QueueBranch, RunsInLineOnTheMainQueueWhenTheContextHasNoFreeQueue)
{
    auto& cache = gpu_device_cache::instance();
    const void* main = test::gpu_queue();
    ASSERT_NE(main, nullptr);
    std::vector<const void*> taken;
    while (const void* queue = cache.get_command_queue_beside(main)) {
        taken.push_back(queue);
    }
    EXPECT_FALSE(taken.empty());
    {
        QueueBranch branch(main);
        EXPECT_FALSE(branch.is_parallel());
        EXPECT_EQ(branch.queue(), main);
        branch.join();
        branch.end();
        EXPECT_EQ(branch.queue(), main);
    }
    for (const void* queue : taken) {
        EXPECT_TRUE(cache.return_command_queue(queue));
    }
    EXPECT_EQ(cache.get_command_queue_beside(nullptr), nullptr);
    int unknown = 0;
    EXPECT_EQ(cache.get_command_queue_beside(&unknown), nullptr);
}

} // namespace
} // namespace velgrane
