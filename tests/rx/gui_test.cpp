/*
 * Checks deliveries that go through the Qt event queue, where pushed values wait until the
 * application thread runs it. The test thread is that application thread, so nothing arrives until
 * a test pumps the queue itself. Pumping until a condition holds proves arrival, and pumping for a
 * fixed time shows that nothing more comes.
 */
#include "rx/subject.h"
#include "tests/rx/recorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <numeric>
#include <thread>

namespace {

using namespace rx_test;

// Runs the application's event queue until the condition holds or the time is up.
template <typename Condition>
bool pump_until(Condition done, std::chrono::milliseconds timeout = 5s)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds passes without running
    // an event.
    while (!done()) {
        if (clock.elapsed() > timeout.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void pump_for(std::chrono::milliseconds period)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < period.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

class RxGui : public ::testing::Test {
protected:
    // Runs while app still exists, since members are destroyed after TearDown.
    void TearDown() override { rx::shutdown(); }

    // QCoreApplication keeps references to argc and argv, so they are declared before app and
    // outlive it.
    int argc = 1;
    char name[8] = "rx_gui";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
};

TEST_F(RxGui, GuiWorkerDeliversOnTheApplicationThreadInOrder)
{
    rx::subject<int> s;
    auto seen = std::make_shared<recorder<int>>();
    s.get_observable().observe_on(rx::gui()).subscribe([seen](int v) { seen->add(v); });

    std::thread pusher([&] {
        for (int i = 0; i < 100; ++i) {
            s.on_next(i);
        }
    });
    pusher.join();
    // After the join all 100 values are pushed, but they still wait in the queue for this pump.
    ASSERT_TRUE(pump_until([&] { return seen->values().size() == 100; }));

    std::vector<int> expected(100);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(seen->values(), expected);
    for (auto id : seen->threads()) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
}

TEST_F(RxGui, DebouncePassesTheLastValueOfEachBurstOnTheGuiThread)
{
    rx::subject<int> s;
    auto seen = std::make_shared<recorder<int>>();
    s.get_observable().debounce(100ms).subscribe([seen](int v) { seen->add(v); });

    std::thread first([&] { for (int i = 1; i <= 5; ++i) s.on_next(i); });
    first.join();
    // Inside the quiet period nothing has come out yet.
    pump_for(30ms);
    EXPECT_TRUE(seen->values().empty());
    ASSERT_TRUE(pump_until([&] { return seen->values().size() == 1; }));

    s.on_next(6);
    s.on_next(7);
    ASSERT_TRUE(pump_until([&] { return seen->values().size() == 2; }));
    // Twice the quiet period, long enough for a wrongly kept 6 to show up: 7 replaces it before
    // its 100 ms are over.
    pump_for(200ms);

    EXPECT_EQ(seen->values(), (std::vector<int>{5, 7}));
    for (auto id : seen->threads()) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
}

TEST_F(RxGui, WorkQueuedForTheGuiBeforeShutdownIsDropped)
{
    rx::subject<int> s;
    auto seen = std::make_shared<recorder<int>>();
    s.get_observable().observe_on(rx::gui()).subscribe([seen](int v) { seen->add(v); });
    s.on_next(1);
    rx::shutdown();
    pump_for(50ms);
    EXPECT_TRUE(seen->values().empty());
}

TEST_F(RxGui, CutGuiSubscriptionIsNotCalledForQueuedValues)
{
    rx::subject<int> s;
    auto seen = std::make_shared<recorder<int>>();
    auto sub = s.get_observable().observe_on(rx::gui()).subscribe([seen](int v) { seen->add(v); });
    s.on_next(1);
    // Cut on the application thread before the queue runs, so the queued 1 finds its subscription
    // gone.
    sub.unsubscribe();
    pump_for(50ms);
    EXPECT_TRUE(seen->values().empty());
}

} // namespace
