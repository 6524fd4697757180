/*
 * Pins down the delivery rules of subjects and schedulers. A value pushed with on_next runs
 * unscheduled observers on the pushing thread, while observe_on hands it to a worker that serves
 * the subscription in order. Tests with workers record into shared recorders and wait for counts
 * or gates before they compare, since on_next may return before delivery. Fixed sleeps serve where
 * nothing is expected to happen or a delivery must last a while.
 */
#include "rx/subject.h"
#include "tests/rx/recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <set>
#include <string>

namespace {

using namespace rx_test;

class Rx : public ::testing::Test {
protected:
    // Observers capture shared state only, and every worker is joined before the next test.
    void SetUp() override { rx::shutdown(); }
    void TearDown() override { rx::shutdown(); }
};

struct named_scheduler {
    const char* name;
    rx::scheduler (*make)();
};

const named_scheduler worker_schedulers[] = {
    {"event_loop", rx::event_loop},
    {"new_thread", rx::new_thread},
};

// Threads of the reactive layer alive in this process.
std::size_t thread_count()
{
    std::size_t count = 0;
    // Linux lists one folder per thread here, with the thread's name in comm. The name looked for
    // is 11 characters long, below the kernel's limit of 15, so it is not cut short and can be
    // compared whole.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread that ends between the listing and this read leaves the name empty and is not
        // counted.
        std::getline(comm, name);
        count += name == "velgrane-rx" ? 1 : 0;
    }
    return count;
}

TEST_F(Rx, UnscheduledObserverRunsInsideOnNextOnThePushingThread)
{
    rx::subject<int> s;
    auto seen = std::make_shared<recorder<int>>();
    s.get_observable().subscribe([seen](int v) { seen->add(v); });

    std::thread pusher([&] { s.on_next(7); });
    const auto pusher_id = pusher.get_id();
    pusher.join();

    ASSERT_EQ(seen->values(), std::vector<int>{7});
    EXPECT_EQ(seen->threads().front(), pusher_id);
}

TEST_F(Rx, NoReplayAndValuesWithoutObserversAreDropped)
{
    rx::subject<int> s;
    s.on_next(1);
    auto first = std::make_shared<recorder<int>>();
    s.get_observable().subscribe([first](int v) { first->add(v); });
    s.on_next(2);
    auto second = std::make_shared<recorder<int>>();
    s.get_observable().subscribe([second](int v) { second->add(v); });
    s.on_next(3);

    EXPECT_EQ(first->values(), (std::vector<int>{2, 3}));
    EXPECT_EQ(second->values(), (std::vector<int>{3}));
}

TEST_F(Rx, EachSubscriptionGetsItsValuesInOrderOneAtATime)
{
    for (const auto& sched : worker_schedulers) {
        SCOPED_TRACE(sched.name);
        rx::subject<int> s;
        auto seen = std::make_shared<recorder<int>>();
        auto in_flight = std::make_shared<std::atomic<int>>(0);
        auto overlap = std::make_shared<std::atomic<bool>>(false);
        s.get_observable().observe_on(sched.make()).subscribe([=](int v) {
            // fetch_add returns the count before the addition, so a result other than 0 means
            // another call is still inside.
            if (in_flight->fetch_add(1) != 0) {
                *overlap = true;
            }
            seen->add(v);
            in_flight->fetch_sub(1);
        });

        // Two pushing threads: each one's values must keep their order.
        constexpr int per_thread = 500;
        std::thread a([&] { for (int i = 0; i < per_thread; ++i) s.on_next(i); });
        // The offset of 10000 marks the values of this thread. How the two streams mix is left
        // open, so they are split again below and each is checked by itself.
        std::thread b([&] { for (int i = 0; i < per_thread; ++i) s.on_next(10000 + i); });
        a.join();
        b.join();
        ASSERT_TRUE(seen->wait_for_count(2 * per_thread));

        std::vector<int> from_a, from_b;
        for (int v : seen->values()) {
            (v < 10000 ? from_a : from_b).push_back(v);
        }
        ASSERT_EQ(from_a.size(), std::size_t(per_thread));
        ASSERT_EQ(from_b.size(), std::size_t(per_thread));
        EXPECT_TRUE(std::is_sorted(from_a.begin(), from_a.end()));
        EXPECT_TRUE(std::is_sorted(from_b.begin(), from_b.end()));
        EXPECT_FALSE(*overlap);
        const auto threads = seen->threads();
        // One subscription stays on one thread for all 1000 values, with new_thread too: it does
        // not start a thread per value.
        EXPECT_EQ(std::count(threads.begin(), threads.end(), threads.front()), std::ptrdiff_t(threads.size()));
    }
}

TEST_F(Rx, DifferentSubscriptionsRunInParallel)
{
    for (const auto& sched : worker_schedulers) {
        SCOPED_TRACE(sched.name);
        rx::subject<int> s;
        auto b_ran = std::make_shared<gate>();
        auto a_saw_b = std::make_shared<std::atomic<bool>>(false);
        auto a_done = std::make_shared<gate>();
        // A holds its worker until B has run: only possible when they do not share a thread.
        s.get_observable().observe_on(sched.make()).subscribe([=](int) {
            *a_saw_b = b_ran->wait(2s);
            a_done->open();
        });
        s.get_observable().observe_on(sched.make()).subscribe([=](int) { b_ran->open(); });

        s.on_next(1);
        // This wait lasts up to 5 seconds and the one inside A 2, so on a shared worker A gives up
        // first and the check below reports the real cause.
        ASSERT_TRUE(a_done->wait());
        EXPECT_TRUE(*a_saw_b);
    }
}

TEST_F(Rx, FilterRunsOnThePusherBeforeObserveOnAndOnTheWorkerAfterIt)
{
    rx::subject<int> s;
    auto before = std::make_shared<recorder<int>>();
    auto after = std::make_shared<recorder<int>>();
    auto seen = std::make_shared<recorder<int>>();
    // Of 0 to 7, the first filter lets 0, 2, 4 and 6 through to the worker, and the second lets 0
    // and 4 through to the observer.
    s.get_observable()
        .filter([before](int v) { before->add(v); return v % 2 == 0; })
        .observe_on(rx::event_loop())
        .filter([after](int v) { after->add(v); return v % 4 == 0; })
        .subscribe([seen](int v) { seen->add(v); });

    for (int i = 0; i < 8; ++i) {
        s.on_next(i);
    }
    ASSERT_TRUE(seen->wait_for_count(2));
    // Needed besides the wait above: seen is complete at 4, while 6 may still be on its way to the
    // second filter.
    ASSERT_TRUE(after->wait_for_count(4));

    EXPECT_EQ(before->values(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(after->values(), (std::vector<int>{0, 2, 4, 6}));
    EXPECT_EQ(seen->values(), (std::vector<int>{0, 4}));
    for (auto id : before->threads()) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
    EXPECT_NE(after->threads().front(), std::this_thread::get_id());
    EXPECT_EQ(after->threads().front(), seen->threads().front());
}

TEST_F(Rx, ObserversMaySubscribeAndPushFromInsideTheirCall)
{
    for (bool scheduled : {false, true}) {
        SCOPED_TRACE(scheduled ? "observe_on event_loop" : "unscheduled");
        rx::subject<int> s;
        auto outer = std::make_shared<recorder<int>>();
        auto inner = std::make_shared<recorder<int>>();
        auto obs = s.get_observable();
        if (scheduled) {
            obs = obs.observe_on(rx::event_loop());
        }
        // The observer holds its own subject; cutting it at the end lets both go.
        auto sub = obs.subscribe([=](int v) {
            outer->add(v);
            if (v == 1) {
                s.get_observable().subscribe([inner](int w) { inner->add(w); });
                // Unscheduled, this calls the observer again before its outer call has returned,
                // so a delivery has to tolerate being entered a second time. Scheduled, the 2 is
                // queued behind the running call on the same worker.
                s.on_next(2);
            }
        });

        s.on_next(1);
        // When scheduled, inner gets its 2 inside the nested push, before the worker can reach the
        // 2 queued for outer, so waiting for outer covers both.
        ASSERT_TRUE(outer->wait_for_count(2));
        sub.unsubscribe();
        EXPECT_EQ(outer->values(), (std::vector<int>{1, 2}));
        // The inner observer exists before the nested push and sees it, never the first value.
        EXPECT_EQ(inner->values(), (std::vector<int>{2}));
    }
}

TEST_F(Rx, CutWaitsForTheRunningDeliveryAndNothingArrivesAfterIt)
{
    for (const auto& sched : worker_schedulers) {
        SCOPED_TRACE(sched.name);
        rx::subject<int> s;
        auto entered = std::make_shared<gate>();
        auto release = std::make_shared<gate>();
        auto finished = std::make_shared<std::atomic<bool>>(false);
        auto seen = std::make_shared<recorder<int>>();
        auto sub = s.get_observable().observe_on(sched.make()).subscribe([=](int v) {
            seen->add(v);
            if (v == 0) {
                entered->open();
                release->wait();
                *finished = true;
            }
        });

        s.on_next(0);
        s.on_next(1); // queued behind the blocked delivery
        // Makes sure 0 is being delivered when the cut comes; otherwise the cut might drop it and
        // prove nothing about waiting.
        ASSERT_TRUE(entered->wait());
        // Releases the observer after 100 ms, so an unsubscribe() that did not wait would return
        // with finished still false.
        std::thread opener([&] {
            std::this_thread::sleep_for(100ms);
            release->open();
        });
        sub.unsubscribe();
        EXPECT_TRUE(*finished) << "unsubscribe returned while the observer was still running";
        EXPECT_FALSE(sub.is_subscribed());
        s.on_next(2);
        opener.join();
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(seen->values(), std::vector<int>{0});
    }
}

TEST_F(Rx, AnObserverMayCutItsOwnSubscription)
{
    rx::subject<int> s;
    auto seen = std::make_shared<recorder<int>>();
    // The observer needs its handle before subscribe() has returned it, so it captures an empty
    // one that is filled in before the first push.
    auto sub = std::make_shared<rx::subscription>();
    *sub = s.get_observable().subscribe([seen, sub](int v) {
        seen->add(v);
        // Here the running delivery is the caller itself, so this cut must return without waiting
        // for it.
        sub->unsubscribe();
    });
    s.on_next(1);
    s.on_next(2);
    EXPECT_EQ(seen->values(), std::vector<int>{1});
    *sub = {}; // breaks the observer's hold on its own handle
}

TEST_F(Rx, ShutdownDropsQueuedWorkAndJoinsEveryThread)
{
    ASSERT_EQ(thread_count(), 0u);
    rx::subject<int> s;
    auto running = std::make_shared<gate>();
    auto finished = std::make_shared<std::atomic<int>>(0);
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto slow = [=](int) {
        ++*calls;
        running->open();
        std::this_thread::sleep_for(100ms);
        ++*finished;
    };
    s.get_observable().observe_on(rx::event_loop()).subscribe(slow);
    s.get_observable().observe_on(rx::new_thread()).subscribe(slow);
    // Two subscriptions times 20 values make 40 calls. Each lasts 100 ms and a subscription takes
    // them one at a time, about 2 seconds in all, so most are still queued at the shutdown.
    for (int i = 0; i < 20; ++i) {
        s.on_next(i);
    }
    ASSERT_TRUE(running->wait());
    EXPECT_GT(thread_count(), 0u);

    rx::shutdown();
    EXPECT_EQ(thread_count(), 0u);
    // A call counts in calls at its start and in finished at its end, so equal numbers mean
    // shutdown() let the running calls finish.
    EXPECT_EQ(*finished, *calls) << "a delivery was still running after shutdown";
    EXPECT_LT(*calls, 40) << "queued values were not dropped";

    const int after = *calls;
    s.on_next(99);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(*calls, after);
}

TEST_F(Rx, AThrowingObserverIsReportedAndKeepsReceiving)
{
    for (bool scheduled : {false, true}) {
        SCOPED_TRACE(scheduled ? "observe_on event_loop" : "unscheduled");
        rx::subject<int> s;
        auto seen = std::make_shared<recorder<int>>();
        auto other = std::make_shared<recorder<int>>();
        auto obs = s.get_observable();
        if (scheduled) {
            obs = obs.observe_on(rx::event_loop());
        }
        obs.subscribe([seen](int v) {
            seen->add(v);
            if (v == 1) {
                throw std::runtime_error("observer broke on 1");
            }
        });
        // Subscribed after the throwing observer, to show that its exception does not stop the
        // same push from reaching the next one.
        s.get_observable().subscribe([other](int v) { other->add(v); });

        ::testing::internal::CaptureStderr();
        EXPECT_NO_THROW(s.on_next(1));
        s.on_next(2);
        // Once 2 has arrived the report on 1 is already written, as a subscription handles its
        // values one after another.
        ASSERT_TRUE(seen->wait_for_count(2));
        const std::string err = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(seen->values(), (std::vector<int>{1, 2}));
        EXPECT_EQ(other->values(), (std::vector<int>{1, 2}));
        EXPECT_NE(err.find("observer broke on 1"), std::string::npos) << err;
    }
}

TEST_F(Rx, EventLoopWorkersComeRoundRobinFromOnePool)
{
    // Every subscription gets a pool thread; going round the pool comes back to the first.
    const std::size_t pool = std::max<std::size_t>(std::thread::hardware_concurrency(), 4);
    rx::subject<int> s;
    std::vector<std::shared_ptr<recorder<int>>> seen;
    // One more subscription than there are pool threads. With 8 hardware threads that makes 9
    // subscriptions on 8 workers, the ninth on the worker of the first, wherever in the pool the
    // round began.
    for (std::size_t i = 0; i <= pool; ++i) {
        seen.push_back(std::make_shared<recorder<int>>());
        s.get_observable().observe_on(rx::event_loop()).subscribe([r = seen.back()](int v) { r->add(v); });
    }
    s.on_next(1);
    std::set<std::thread::id> distinct;
    for (const auto& r : seen) {
        ASSERT_TRUE(r->wait_for_count(1));
        distinct.insert(r->threads().front());
    }
    EXPECT_EQ(distinct.size(), pool);
    EXPECT_EQ(seen.front()->threads().front(), seen.back()->threads().front());
}

} // namespace
