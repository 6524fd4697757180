/*
 * Checks the store's defaults, its list handling, the range checks of its setters and the order of
 * pushed actions. The simpler tests call handlers directly through the access struct, so results
 * are there on return; the later ones call run() and push through the subjects, where handlers may
 * work on other threads and results have to be polled for. What must not happen is checked after a
 * short sleep. Each test owns its store as a local, and the reactive runtime is shut down once
 * that store is gone.
 */
#include "engine/benchmark_store.h"
#include "tests/engine/event_log.h"
#include "tests/engine/store_access.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <thread>

namespace {

using namespace engine_test;
using velgrane::State;
using velgrane::benchmark::Hardware;
using velgrane::benchmark::Measurement;
using velgrane::benchmark::store_test_access;
using kind = store_t::action_kind;
using status = store_t::action_status;

class Store : public ::testing::Test {
protected:
    void TearDown() override { rx::shutdown(); }
};

// A record whose score is the given rate (frames per second); NaN gives no measurements.
std::shared_ptr<Hardware> record(const std::string& name, float fps)
{
    auto h = std::make_shared<Hardware>();
    h->id = name;
    h->name = name;
    // NaN is tested before the cast because converting it to an integer is undefined. The cast
    // drops fractions, so 5.9 gives 5 frames in 1000 ms, a score of 5; the tests use whole rates.
    if (!std::isnan(fps)) {
        h->measurement["r"] = Measurement{static_cast<std::int32_t>(fps), std::chrono::milliseconds(1000)};
    }
    return h;
}

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tried before the clock is read, so it runs at least once and a condition
    // that already holds costs no sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST_F(Store, DefaultStoreRunsFullGasWithThirteenModulesOn)
{
    store_t store;
    const auto& levels = store.get_qos_levels();
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0].name, "Fast");
    EXPECT_EQ(levels[0].frames, 10);
    EXPECT_EQ(levels[1].name, "Normal");
    EXPECT_EQ(levels[1].frames, 50);
    EXPECT_EQ(levels[2].name, "Full Gas");
    EXPECT_EQ(levels[2].frames, 100);
    EXPECT_EQ(store.get_qos_index(), 2);
    EXPECT_EQ(store.get_selected_index(), 0);
    EXPECT_TRUE(store.get_devices().empty());
    EXPECT_FALSE(store.get_published());
    EXPECT_EQ(store.get_hardware(), nullptr);
    EXPECT_TRUE(store.get_resolutions().empty());
    EXPECT_TRUE(store.sorted_hardware_list().empty());

    const State s = store_test_access::processing_state(store);
    const std::pair<const char*, bool> modules[] = {
        {"print_options", s.print_options.enabled},
        {"print_options.color_head", s.print_options.color_head.enabled},
        {"grain_options", s.grain_options.enabled},
        {"input.ca_reduction", s.input.ca_reduction.enabled},
        {"input.developer", s.input.developer.enabled},
        {"halation_options", s.halation_options.enabled},
        {"bloom_options", s.bloom_options.enabled},
        {"film_damage", s.film_damage.enabled},
        {"overscan", s.overscan.enabled},
        {"film_compression", s.film_compression.enabled},
        {"vignette_options", s.vignette_options.enabled},
        {"film_breath", s.film_breath.enabled},
        {"gate_weave", s.gate_weave.enabled},
    };
    for (const auto& [name, on] : modules) {
        EXPECT_TRUE(on) << name;
    }
    // Only those: a module the list does not name keeps its default.
    EXPECT_EQ(s.output.false_colors.enabled, State{}.output.false_colors.enabled);
    EXPECT_EQ(s.input.enabled, State{}.input.enabled);
}

TEST_F(Store, SortedListIsAscendingByScoreWithUnscoredRecordsFirst)
{
    store_t store;
    store_test_access::set_hardware_list(store, {record("five", 5), record("one", 1), record("three", 3)});
    auto sorted = store.sorted_hardware_list();
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0]->name, "one");
    EXPECT_EQ(sorted[1]->name, "three");
    EXPECT_EQ(sorted[2]->name, "five");

    // New objects: changing them leaves the store's list alone.
    sorted[0]->name = "changed";
    for (const auto& h : store_test_access::hardware_list(store)) {
        EXPECT_NE(h->name, "changed");
    }

    // Lists with unscored records in random places: a comparison without a total order lets
    // even the scored records come out unsorted.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> rate(1, 500);
    std::bernoulli_distribution unscored(0.3);
    for (int round = 0; round < 200; ++round) {
        store_t::hardware_list_t list;
        std::size_t nans = 0;
        for (int i = 0; i < 40; ++i) {
            const bool none = unscored(random);
            nans += none ? 1 : 0;
            list.push_back(record("h" + std::to_string(i), none ? NAN : static_cast<float>(rate(random))));
        }
        store_test_access::set_hardware_list(store, list);
        const auto out = store.sorted_hardware_list();
        ASSERT_EQ(out.size(), list.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            const float score = Hardware::score(*out[i]);
            // The unscored records have to fill exactly the first nans positions. With 12 of them,
            // positions 0 to 11 are NaN and 12 holds the lowest score; its left neighbour is NaN,
            // or absent when there are none, so comparing starts at 13.
            ASSERT_EQ(std::isnan(score), i < nans) << "round " << round << " position " << i;
            if (i > nans) {
                ASSERT_LE(Hardware::score(*out[i - 1]), score) << "round " << round << " position " << i;
            }
        }
    }
}

TEST_F(Store, GetHardwareIsAnIndependentCopy)
{
    store_t store;
    EXPECT_EQ(store.get_hardware(), nullptr);

    auto local = record("local", 42);
    local->is_published = true;
    store_test_access::set_current(store, local);
    // The copy is compared with the original before it is edited; afterwards a new copy is fetched
    // to show that neither the name nor the measurement map is shared with the store.
    auto copy = store.get_hardware();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(*copy, *local);
    copy->name = "edited";
    copy->measurement.clear();
    EXPECT_EQ(store.get_hardware()->name, "local");
    EXPECT_EQ(store.get_hardware()->measurement.size(), 1u);
}

TEST_F(Store, QosAndDeviceIndicesOutsideTheirListsAreIgnored)
{
    store_t store;
    struct QosCase {
        std::int32_t pushed;
        std::int32_t expected;
    };
    // The order matters, as a refused index leaves the previous one: 3 comes after 0 and keeps 0,
    // -1 keeps the 1 before it, and 100 keeps 2. With three levels, 3 is the first index past the
    // end.
    for (const auto& c : {QosCase{0, 0}, QosCase{3, 0}, QosCase{1, 1}, QosCase{-1, 1}, QosCase{2, 2}, QosCase{100, 2}}) {
        store_test_access::set_qos(store, c.pushed);
        EXPECT_EQ(store.get_qos_index(), c.expected) << "pushed " << c.pushed;
    }

    // Before the device list exists nothing is selected.
    store_test_access::set_device(store, 0);
    EXPECT_EQ(store_test_access::selected_device(store), nullptr);

    int a = 0, b = 0;
    store_test_access::set_devices(store, {&a, &b}, &a, 0);
    struct DeviceCase {
        std::int32_t pushed;
        const void* expected;
        std::int32_t expected_index;
    };
    // Index 2 is one past the two devices and -1 is below them; both keep the device and the index
    // chosen by the first case, and only the last case moves back.
    for (const auto& c : {DeviceCase{1, &b, 1}, DeviceCase{2, &b, 1}, DeviceCase{-1, &b, 1}, DeviceCase{0, &a, 0}}) {
        store_test_access::set_device(store, c.pushed);
        EXPECT_EQ(store_test_access::selected_device(store), c.expected) << "pushed " << c.pushed;
        EXPECT_EQ(store.get_selected_index(), c.expected_index) << "pushed " << c.pushed;
    }
}

TEST_F(Store, HardwareIdAndNameChangeOnlyAnExistingLocalMeasurement)
{
    store_t store;
    // With no local measurement the setters must not create one, so the pointer stays null; the
    // same calls take effect once a record is set.
    store_test_access::set_hardware_id(store, "early-id");
    store_test_access::set_hardware_name(store, "early name");
    EXPECT_EQ(store.get_hardware(), nullptr);

    store_test_access::set_current(store, record("local", 10));
    store_test_access::set_hardware_id(store, "my-id");
    store_test_access::set_hardware_name(store, "My Box");
    const auto copy = store.get_hardware();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->id, "my-id");
    EXPECT_EQ(copy->name, "My Box");
}

TEST_F(Store, PushedSettingsReachTheirHandlersAfterRun)
{
    store_t store;
    store.qos_subject.on_next({0}); // before run: nobody listens, the value is lost
    store.run(-1);
    EXPECT_EQ(store_test_access::device_index(store), -1);
    // The wait gives a wrongly kept value time to arrive; an immediate check would pass even if it
    // were still on its way.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(store.get_qos_index(), 2);

    store.qos_subject.on_next({1});
    store.published_subject.on_next(true);
    State changed = store_test_access::processing_state(store);
    // gate_weave is on by default, so reading it as off proves that the pushed state was stored.
    changed.gate_weave.enabled = false;
    store.state_subject.on_next(changed);
    int a = 0, b = 0;
    // The devices have to be in place before the index is pushed, since index 1 would be ignored
    // with an empty list.
    store_test_access::set_devices(store, {&a, &b}, &a, 0);
    store.device_subject.on_next({1});

    EXPECT_TRUE(eventually([&] { return store.get_qos_index() == 1; }));
    EXPECT_TRUE(eventually([&] { return store.get_published(); }));
    EXPECT_TRUE(eventually([&] { return !store_test_access::processing_state(store).gate_weave.enabled; }));
    EXPECT_TRUE(eventually([&] { return store.get_selected_index() == 1; }));
    EXPECT_EQ(store_test_access::selected_device(store), &b);
}

TEST_F(Store, StartWithoutDevicesReports603AndEndsTheRunEveryTime)
{
    store_t store;
    event_log log(store);
    store.run(-1);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        store.emit_action(kind::processing, status::request);
        // Waiting for the done action before the next request shows that the first run has really
        // ended and the store accepts another.
        ASSERT_TRUE(eventually([&] { return log.count(kind::processing, status::done) == std::size_t(attempt); }));
    }
    // The errors are read without a wait of their own, so the test counts on the error being
    // pushed before the done action.
    const auto errors = log.errors();
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& e : errors) {
        EXPECT_EQ(e.title, "start benchmark processing");
        EXPECT_EQ(e.error.value(), 603);
        EXPECT_EQ(e.error.message(), "GPU devices are unavailable...");
    }
    EXPECT_EQ(store.get_hardware(), nullptr);
}

// A run without devices ends at once, on its own thread, while the request is still on its way
// to the subscribers made after the store's: each of them must still see the request first.
TEST_F(Store, ARunThatEndsAtOnceReachesLaterSubscribersAfterItsRequest)
{
    store_t store;
    store.run(-1);
    std::mutex mutex;
    std::vector<std::int32_t> statuses;
    const auto later = store.action_subject.get_observable().subscribe([&](const store_t::action_t& a) {
        if (a.kind == kind::processing) {
            std::lock_guard lock(mutex);
            statuses.push_back(a.status);
        }
    });
    constexpr int runs = 40;
    for (int run = 1; run <= runs; ++run) {
        // Each request comes from a thread of its own, joined before the wait; two statuses per
        // run must have arrived before the next one starts, so entries of different runs cannot
        // mix.
        std::thread([&] { store.emit_action(kind::processing, status::request); }).join();
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(mutex);
            return statuses.size() == std::size_t(2 * run);
        }));
    }
    // After this the vector is read without the mutex, since every expected entry has arrived.
    later.unsubscribe();
    for (int run = 0; run < runs; ++run) {
        // Each run takes two neighbouring slots: run 3 has its request at index 6 and its done at
        // 7.
        EXPECT_EQ(statuses[2 * run], status::request) << "run " << run;
        EXPECT_EQ(statuses[2 * run + 1], status::done) << "run " << run;
    }
}

TEST_F(Store, StopWithoutARunIsDropped)
{
    store_t store;
    event_log log(store);
    store.run(-1);
    store.emit_action(kind::stop, status::request);
    // Absence can only be checked for a limited time: within 100 ms no done action for the stop
    // may appear.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(log.count(kind::stop, status::done), 0u);
}

} // namespace
