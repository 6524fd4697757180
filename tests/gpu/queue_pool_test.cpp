// The pool on its own, with stand-in contexts: the CUDA backend, which cannot run here, lends
// its streams through it as the OpenCL backend lends its queues.
#include "gpu/queue_pool.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace velgrane {
namespace {

struct FakeQueue {
    bool taken = false;
    const int* id = nullptr;
};

struct FakeContext {
    int device = 0;
    std::vector<std::shared_ptr<FakeQueue>> queues;
    std::mutex mutex;
};

using Pool = QueuePool<&FakeQueue::taken, &FakeQueue::id>;

class QueuePoolTest : public ::testing::Test {
protected:
    // A context of the device with two queues whose handles are fresh addresses.
    std::shared_ptr<FakeContext> context_of(int device)
    {
        auto context = std::make_shared<FakeContext>();
        context->device = device;
        for (int i = 0; i < 2; ++i) {
            auto queue = std::make_shared<FakeQueue>();
            queue->id = &handles_.emplace_back();
            context->queues.push_back(queue);
        }
        return context;
    }

    const void* lend(int device)
    {
        return Pool::lend(
            contexts_, [device](const FakeContext& context) { return context.device == device; },
            [&]() -> std::shared_ptr<FakeContext> {
                ++further_calls_;
                return device == 7 ? nullptr : context_of(device);
            });
    }

    std::deque<int> handles_;
    std::vector<std::shared_ptr<FakeContext>> contexts_;
    int further_calls_ = 0;
};

TEST_F(QueuePoolTest, LendsEachQueueOnceThenMakesAFurtherContext)
{
    contexts_ = {context_of(0), context_of(1)};
    const void* first = lend(1);
    const void* second = lend(1);
    EXPECT_EQ(first, contexts_[1]->queues[0]->id);
    EXPECT_EQ(second, contexts_[1]->queues[1]->id);
    EXPECT_EQ(further_calls_, 0);

    const void* third = lend(1);
    EXPECT_EQ(further_calls_, 1);
    ASSERT_EQ(contexts_.size(), 3u);
    EXPECT_EQ(contexts_[2]->device, 1);
    EXPECT_EQ(third, contexts_[2]->queues[0]->id);
    EXPECT_TRUE(contexts_[2]->queues[0]->taken);
    EXPECT_FALSE(contexts_[2]->queues[1]->taken);
    // The other device's queues were never touched.
    EXPECT_FALSE(contexts_[0]->queues[0]->taken);
    EXPECT_FALSE(contexts_[0]->queues[1]->taken);
}

TEST_F(QueuePoolTest, AReturnedQueueIsLentAgainBeforeAnyLaterOne)
{
    contexts_ = {context_of(0)};
    const void* first = lend(0);
    const void* second = lend(0);
    EXPECT_TRUE(Pool::give_back(contexts_, first));
    EXPECT_EQ(lend(0), first);
    EXPECT_TRUE(Pool::give_back(contexts_, second));
    EXPECT_TRUE(Pool::give_back(contexts_, second));
    EXPECT_EQ(lend(0), second);
    EXPECT_EQ(further_calls_, 0);
}

TEST_F(QueuePoolTest, AnUnknownDeviceOrQueueIsRefused)
{
    contexts_ = {context_of(0)};
    EXPECT_EQ(lend(7), nullptr);
    EXPECT_EQ(further_calls_, 1);
    EXPECT_EQ(contexts_.size(), 1u);
    const int not_a_queue = 0;
    EXPECT_FALSE(Pool::give_back(contexts_, &not_a_queue));
    EXPECT_FALSE(Pool::give_back(contexts_, nullptr));
}

TEST_F(QueuePoolTest, AQueueBesideAnotherComesFromItsContextAndNoFurtherOne)
{
    // Two contexts of one device: a queue beside one of the second must come from the second,
    // as only there do the two share textures and events.
    contexts_ = {context_of(0), context_of(0)};
    const void* main = contexts_[1]->queues[0]->id;
    contexts_[1]->queues[0]->taken = true;
    EXPECT_EQ(Pool::lend_beside(contexts_, main), contexts_[1]->queues[1]->id);
    EXPECT_FALSE(contexts_[0]->queues[0]->taken);
    EXPECT_EQ(Pool::lend_beside(contexts_, main), nullptr);
    EXPECT_EQ(further_calls_, 0);
    EXPECT_EQ(contexts_.size(), 2u);
    const int not_a_queue = 0;
    EXPECT_EQ(Pool::lend_beside(contexts_, &not_a_queue), nullptr);
    EXPECT_FALSE(contexts_[0]->queues[0]->taken);
}

} // namespace
} // namespace velgrane
