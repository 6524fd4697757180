/*
 * Starts and stops benchmark runs through the store's actions and checks the events the log
 * collected, their order and the records left behind. The fixture puts devices, three tiny
 * resolutions and a processing state into the store before running it; each test picks a quality
 * row and then emits a start. Runs go on beside the test thread, so tests wait on the log, whose
 * counts add up over all runs of a test. A further group of tests controls exactly when a stop, or
 * the destruction of the store, meets a run.
 */
#include "engine/benchmark_store.h"
#include "tests/engine/event_log.h"
#include "tests/engine/gpu_fixture.h"
#include "tests/engine/store_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace {

using namespace engine_test;
using velgrane::benchmark::Hardware;
using velgrane::benchmark::store_test_access;
using kind = store_t::action_kind;
using status = store_t::action_status;

class RunControl : public ::testing::Test {
protected:
    // The log is attached before anything is emitted, so it misses no event, and the store is
    // configured before run() is called.
    void SetUp() override
    {
        store = std::make_unique<store_t>();
        log = std::make_unique<event_log>(*store);
        const auto devices = velgrane::gpu_device_cache::instance().get_device_list();
        ASSERT_FALSE(devices.empty());
        store_test_access::set_devices(*store, devices, test_device(), 0);
        store_test_access::set_resolutions(*store, tiny_resolutions(3));
        store_test_access::set_processing_state(*store, with_test_canvas(velgrane::benchmark::default_benchmark_state()));
        store->run(-1);
    }
    // The store goes first, so a run still in progress ends while the log that receives its events
    // exists. The scheduler is shut down last, when neither needs it. Resetting a store that a
    // test has already destroyed does nothing.
    void TearDown() override
    {
        store.reset();
        log.reset();
        rx::shutdown();
    }

    // The row decides how long a run is. With three resolutions, row 0 gives 30 progress events
    // and row 2 gives 300. Call it before the start it is meant for.
    void use_qos(std::int32_t row) { store_test_access::set_qos(*store, row); }

    std::unique_ptr<store_t> store;
    std::unique_ptr<event_log> log;
};

TEST_F(RunControl, ProgressOfThreeResolutionsOfTenFrames)
{
    use_qos(0);
    store->emit_action(kind::processing, status::request);
    ASSERT_TRUE(log->wait_for_action(kind::processing, status::done));

    const auto progress = log->progress();
    ASSERT_EQ(progress.size(), 30u);
    for (std::size_t t = 0; t < progress.size(); ++t) {
        SCOPED_TRACE(t);
        const auto& p = progress[t];
        EXPECT_EQ(p.resolution_id, "r" + std::to_string(t / 10 + 1));
        EXPECT_EQ(p.device, test_device());
        // Divided by the last index and not by the number of frames, so the final frame reaches
        // 100. For t = 13 this is frame 3 of r2: 33.3 percent of the resolution and, as 13 of 29,
        // 44.8 percent of the run.
        EXPECT_FLOAT_EQ(p.frame_percent, static_cast<float>(t % 10) * 100.0f / 9.0f);
        EXPECT_FLOAT_EQ(p.total_percent, static_cast<float>(t) * 100.0f / 29.0f);
        EXPECT_GT(p.fps, 0.0f);
        // Rules out infinity and NaN, which a division by a zero frame time would give.
        EXPECT_TRUE(std::isfinite(p.fps));
    }
    // Both ends of the scale are compared exactly, without the float tolerance used above.
    EXPECT_EQ(progress.front().total_percent, 0.0f);
    EXPECT_EQ(progress.back().total_percent, 100.0f);
    EXPECT_EQ(progress[9].frame_percent, 100.0f);

    // The finished record is the local measurement, listed and published once.
    const auto local = store->get_hardware();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->measurement.size(), 3u);
    const auto lists = log->lists();
    // One push of a list with one entry, equal to the local record by value.
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].size(), 1u);
    EXPECT_EQ(*lists[0][0], *local);
    EXPECT_TRUE(log->errors().empty());
}

TEST_F(RunControl, TwoStartsBackToBackGiveOneRun)
{
    use_qos(0);
    store->emit_action(kind::processing, status::request);
    store->emit_action(kind::processing, status::request);
    ASSERT_TRUE(log->wait_for_action(kind::processing, status::done));
    // Leaves time for a second run, had one been queued, to show itself before the counts are
    // checked.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(log->count(kind::processing, status::done), 1u);
    EXPECT_EQ(log->progress().size(), 30u);
}

TEST_F(RunControl, StopDuringARunCancelsAfterTheCurrentFrame)
{
    use_qos(0);
    store->emit_action(kind::processing, status::request);
    ASSERT_TRUE(log->wait_for_action(kind::processing, status::done));
    // The completed first run is the reference: a cancelled run must change neither this record
    // nor the list.
    const auto first = store->get_hardware();
    const auto list_before = store->sorted_hardware_list();

    // The long row, so that the stop falls well inside the run.
    use_qos(2);
    store->emit_action(kind::processing, status::request);
    // The log still holds the 30 events of the first run, so this waits for the fifth frame of the
    // second.
    ASSERT_TRUE(log->wait_for_progress(30 + 5));
    store->emit_action(kind::stop, status::request);
    ASSERT_TRUE(log->wait_for_action(kind::processing, status::cancelled));
    std::this_thread::sleep_for(100ms);

    // (stop, done) comes at once; at most the frame in progress still reports before the
    // cancellation, and nothing after it.
    const auto seq = log->sequence();
    const auto stop_done = std::find(seq.begin(), seq.end(), "action 2/2");
    const auto cancelled = std::find(seq.begin(), seq.end(), "action 1/3");
    ASSERT_NE(stop_done, seq.end());
    ASSERT_LT(stop_done, cancelled);
    // Counts the progress events between the accepted stop and the cancellation.
    EXPECT_LE(std::count(stop_done, cancelled, "progress"), 1);
    // The cancellation must be the last event of all, even after the pause above.
    EXPECT_EQ(cancelled + 1, seq.end());
    EXPECT_EQ(log->count(kind::processing, status::done), 1u);
    EXPECT_LT(log->progress().size(), 30u + 300u);

    ASSERT_NE(store->get_hardware(), nullptr);
    EXPECT_EQ(*store->get_hardware(), *first);
    const auto list_after = store->sorted_hardware_list();
    ASSERT_EQ(list_after.size(), list_before.size());
    EXPECT_EQ(*list_after[0], *list_before[0]);

    // The store takes the next start again.
    use_qos(0);
    store->emit_action(kind::processing, status::request);
    // Waits for the second done event, as the first run has already logged one.
    EXPECT_TRUE(log->wait_for_action(kind::processing, status::done, 2));
}

TEST_F(RunControl, ALateStopLeavesTheNextRunAlone)
{
    // A stop accepted during one run whose handler only runs after that run has ended and the
    // next one has started.
    // Long runs, so that each is surely still in progress when the test acts on it.
    use_qos(2);
    store->emit_action(kind::processing, status::request);
    ASSERT_TRUE(log->wait_for_progress(1));
    // Performs only the accepting half of a stop. The other half, stop_processing, is called
    // further down, once the next run is under way.
    ASSERT_TRUE(store_test_access::accept_stop(*store));
    ASSERT_TRUE(log->wait_for_action(kind::processing, status::done));

    store->emit_action(kind::processing, status::request);
    // 300 events belong to the first run, so event 301 proves that the second has begun.
    ASSERT_TRUE(log->wait_for_progress(300 + 1));
    store_test_access::stop_processing(*store);
    // The second run is still in progress, so this start is dropped.
    store->emit_action(kind::processing, status::request);

    ASSERT_TRUE(log->wait_for_action(kind::processing, status::done, 2));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(log->count(kind::processing, status::cancelled), 0u);
    EXPECT_EQ(log->count(kind::processing, status::done), 2u);
    // Two complete runs of 300 frames: the late stop cut nothing short, and the dropped start
    // added no frames.
    EXPECT_EQ(log->progress().size(), 300u + 300u);
}

TEST_F(RunControl, AStopBeforeTheRunBeginsCancelsIt)
{
    use_qos(2);
    // A stop aimed at the run as soon as it is accepted: whether its worker has built the
    // processor by then or not, the run is cancelled at once.
    std::atomic<bool> stop_accepted{false};
    // This subscriber runs inside emit_action, which is why stop_accepted can be checked right
    // after the call without waiting. The stop therefore lands as early as a run can be stopped.
    auto hold = store->action_subject.get_observable().subscribe([&](const store_t::action_t& a) {
        if (a.is(kind::processing, status::request)) {
            EXPECT_TRUE(store_test_access::accept_stop(*store));
            store_test_access::stop_processing(*store);
            stop_accepted = true;
        }
    });
    store->emit_action(kind::processing, status::request);
    // Must go before the second start, which would otherwise be cancelled in the same way.
    hold.unsubscribe();
    ASSERT_TRUE(stop_accepted);
    ASSERT_TRUE(log->wait_for_action(kind::processing, status::cancelled));
    // One frame may already have begun before the stop took effect, but no more than that.
    EXPECT_LE(log->progress().size(), 1u);

    // The flag was released: the next start runs.
    use_qos(0);
    store->emit_action(kind::processing, status::request);
    EXPECT_TRUE(log->wait_for_action(kind::processing, status::done));
}

TEST_F(RunControl, TwoFinishedRunsLeaveOneLocalEntryBesideOthers)
{
    // A foreign entry that both runs must leave in the list.
    auto other = std::make_shared<Hardware>();
    other->id = "someone-else";
    other->name = "Someone's GPU";
    other->measurement["r1"] = {10, std::chrono::milliseconds(100)};
    store_test_access::set_hardware_list(*store, {other});

    use_qos(0);
    for (std::size_t run = 1; run <= 2; ++run) {
        store->emit_action(kind::processing, status::request);
        // The loop counter doubles as the number of done events to wait for, so the second start
        // comes only after the first run has finished.
        ASSERT_TRUE(log->wait_for_action(kind::processing, status::done, run));
    }
    const auto list = store->sorted_hardware_list();
    ASSERT_EQ(list.size(), 2u);
    const auto local = store->get_hardware();
    // The second run replaces the local entry of the first: two entries in all, of which one bears
    // the local name.
    const int locals = std::count_if(list.begin(), list.end(), [&](const auto& h) { return h->name == local->name; });
    EXPECT_EQ(locals, 1);
}

TEST_F(RunControl, DestroyingTheStoreDuringARunReturnsAfterTheCurrentFrame)
{
    use_qos(2);
    // Atomic because the progress callback sets them while the test thread reads them. They
    // outlive the callback, since the store is destroyed inside this test.
    std::atomic<bool> frame_entered{false};
    std::atomic<bool> frame_finished{false};
    std::atomic<int> frames{0};
    store->progress_subject.get_observable().subscribe([&](const store_t::progress_t&) {
        // Only the first frame is held up. A second one would still raise the count and fail the
        // check at the end.
        if (++frames == 1) {
            frame_entered = true;
            // The frame's work is still going on when the store is told to go.
            std::this_thread::sleep_for(200ms);
            frame_finished = true;
        }
    });
    store->emit_action(kind::processing, status::request);
    // Waits until the callback has been entered, so that the reset falls into its 200 ms pause.
    while (!frame_entered) {
        std::this_thread::sleep_for(1ms);
    }
    store.reset();
    // reset() must not return before the callback has ended, or the run would go on using a store
    // that is gone. The count of 1 shows that no further frame was started.
    EXPECT_TRUE(frame_finished);
    EXPECT_EQ(frames, 1);
}

} // namespace
