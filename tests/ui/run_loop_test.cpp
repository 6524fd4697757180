/*
 * Pins down how a value pushed on a store thread reaches a widget: the push only queues it, and
 * the handler runs later on the GUI thread, once that thread runs its event loop. On the way a
 * chain may hold values back until a quiet period has passed. The tests cover the order of values,
 * debouncing, and the dropping of queued work when the widget or its anchor has gone. Nothing is
 * delivered unless the test pumps the loop, which several tests use to hold values in the queue.
 */
#include "rx/subject.h"
#include "tests/ui/ui_environment.h"
#include "ui/subscriptions.h"
#include "ui/ui_run_loop.h"

#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace ui_test;
using velgrane::benchmark::Subscriptions;
using velgrane::benchmark::ui_run_loop;

// A widget that observes a subject the way the panels do.
class Observer : public QWidget {
public:
    explicit Observer(rx::subject<int>& s, std::chrono::milliseconds debounce = 0ms,
        std::shared_ptr<std::atomic<int>> handled = std::make_shared<std::atomic<int>>(0))
    {
        auto chain = s.get_observable().observe_on(ui_run_loop().coordination());
        if (debounce > 0ms) {
            chain = chain.debounce(debounce);
        }
        // The handler captures this, so it must not run once the widget is being destroyed. The
        // subscription is therefore kept and cut in the destructor.
        subscriptions.add(chain.subscribe([this, handled](int v) {
            ++*handled;
            values.push_back(v);
            on_gui.push_back(QThread::currentThread() == thread());
            delivered_at.push_back(std::chrono::steady_clock::now());
        }));
    }
    // Cut in the destructor's body, while the vectors the handler writes to still exist.
    ~Observer() override { subscriptions.cut(); }

    std::vector<int> values;
    std::vector<bool> on_gui;
    std::vector<std::chrono::steady_clock::time_point> delivered_at;

private:
    Subscriptions subscriptions;
};

TEST(UiRunLoop, APushFromAStoreThreadReachesTheHandlerOnTheGuiThreadAfterThePushReturns)
{
    rx::subject<int> s;
    Observer observer(s);
    std::atomic<bool> returned{false};
    bool seen_before_return = false;
    std::thread store_thread([&] {
        s.on_next(7);
        // Nothing can have been handled yet: the GUI thread is waiting on this join.
        seen_before_return = !observer.values.empty();
        returned = true;
    });
    // The join blocks the GUI thread, so its loop cannot run and the value has to wait in the
    // queue. It also makes it safe to read the plain bool written by the other thread.
    store_thread.join();
    EXPECT_FALSE(seen_before_return);
    EXPECT_TRUE(observer.values.empty()) << "delivered inside the push";
    ASSERT_TRUE(pump_until([&] { return !observer.values.empty(); }));
    EXPECT_TRUE(returned);
    EXPECT_EQ(observer.values, std::vector<int>{7});
    EXPECT_EQ(observer.on_gui, std::vector<bool>{true});
}

TEST(UiRunLoop, ValuesFromSeveralThreadsArriveOneAtATimeInTheOrderOfEachThread)
{
    rx::subject<int> s;
    Observer observer(s);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // The value carries its origin: 3049 is number 49 from thread 3. Dividing by 1000
                // gives the thread, the remainder its place in that thread's order.
                s.on_next(t * 1000 + i);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    ASSERT_TRUE(pump_until([&] { return observer.values.size() == 200; }));
    // Starting at -1 lets number 0 pass the strict comparison, which also rejects duplicates. The
    // order between different threads is left open.
    std::vector<int> last(4, -1);
    for (int v : observer.values) {
        EXPECT_GT(v % 1000, last[static_cast<std::size_t>(v / 1000)]);
        last[static_cast<std::size_t>(v / 1000)] = v % 1000;
    }
}

TEST(UiRunLoop, ThreePushesWithinTheDebouncePeriodDeliverOnlyTheLastWhileTheGuiKeepsRunning)
{
    rx::subject<int> s;
    // The pushes come 100 ms apart, well within the 300 ms, so the second and third each replace
    // the value still waiting.
    Observer observer(s, 300ms);
    std::vector<std::chrono::steady_clock::time_point> ticks;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticks.push_back(std::chrono::steady_clock::now()); });
    ticker.start(20);

    std::chrono::steady_clock::time_point third_pushed;
    std::thread store_thread([&] {
        s.on_next(1);
        std::this_thread::sleep_for(100ms);
        s.on_next(2);
        std::this_thread::sleep_for(100ms);
        s.on_next(3);
        // Taken after the push has returned, so the quiet period has already begun. The measured
        // gap can come out a little under 300 ms, hence the lower bound of 280.
        third_pushed = std::chrono::steady_clock::now();
    });
    // The pushes come while the GUI thread runs its loop.
    pump_for(250ms);
    store_thread.join();
    ASSERT_TRUE(pump_until([&] { return !observer.values.empty(); }, 2s));
    // Goes on pumping for longer than a whole quiet period, so a late delivery of 1 or 2 would
    // still be seen.
    pump_for(400ms);

    EXPECT_EQ(observer.values, std::vector<int>{3});
    EXPECT_EQ(observer.on_gui, std::vector<bool>{true});
    const auto after_third = observer.delivered_at.at(0) - third_pushed;
    EXPECT_GE(after_third, 280ms);
    EXPECT_LT(after_third, 1500ms);
    // About 15 ticks of 20 ms fit into the quiet period (fewer on a loaded machine); the
    // debounce never held the loop.
    const auto during = std::count_if(ticks.begin(), ticks.end(),
        [&](auto t) { return t > third_pushed && t < observer.delivered_at.at(0); });
    EXPECT_GE(during, 3);
}

TEST(UiRunLoop, ADestroyedWidgetReceivesNothing)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds debounce;
        bool destroy;
    };
    // The kept widgets show that the values would have arrived.
    const Case cases[] = {
        {"queued, kept", 0ms, false},
        {"queued, destroyed", 0ms, true},
        {"debounce pending, kept", 50ms, false},
        {"debounce pending, destroyed", 50ms, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rx::subject<int> s;
        auto handled = std::make_shared<std::atomic<int>>(0);
        auto observer = std::make_unique<Observer>(s, c.debounce, handled);
        // The join leaves the values queued or waiting in the debounce, because the GUI thread has
        // not pumped since the pushes.
        std::thread([&] {
            for (int i = 0; i < 10; ++i) {
                s.on_next(i);
            }
        }).join();
        if (c.destroy) {
            // Destroyed with the values still pending. The push of 99 then checks the other case,
            // a value that arrives after the widget has gone.
            observer.reset();
            std::thread([&] { s.on_next(99); }).join();
        }
        // Long enough for the 50 ms debounce to end.
        pump_for(200ms);
        if (c.destroy) {
            EXPECT_EQ(handled->load(), 0);
        } else {
            // Only at least one is required, since the debounce merges the ten values while the
            // plain queue delivers them singly.
            EXPECT_GT(handled->load(), 0);
        }
    }
}

TEST(UiRunLoop, WorkQueuedForAnAnchorThatGoesIsDropped)
{
    rx::subject<int> s;
    int seen = 0;
    auto receiver = std::make_unique<QObject>();
    auto anchor = std::make_unique<rx::gui_anchor>(receiver.get());
    auto subscription = s.get_observable().observe_on(rx::gui(*anchor)).subscribe([&](int) { ++seen; });
    std::thread([&] { s.on_next(1); }).join();
    // The anchor goes before the receiver it was built on, while the subscription stays alive. The
    // queued 1 must be dropped, and the 2 pushed afterwards must not reach an object that is gone.
    anchor.reset();
    receiver.reset();
    std::thread([&] { s.on_next(2); }).join();
    pump_for(100ms);
    EXPECT_EQ(seen, 0);
    subscription.unsubscribe();
}

} // namespace
