// Compiled for both programs: with the OpenCL backend's host-memory row (VELGRANE_TEST_HOST_MEMORY
// 1) and without it (0).

#include "gpu/device_cache.h"
#include "tests/ui/store_fixture.h"
#include "ui/state_control_widget.h"
#include "ui/ui_run_loop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#if VELGRANE_TEST_HOST_MEMORY
#include "src/platforms/opencl/host_memory.h"
#endif

namespace {

using namespace ui_test;
using velgrane::State;
using velgrane::benchmark::StateControlWidget;
using kind = store_t::action_kind;
using status = store_t::action_status;

constexpr bool with_host_memory = VELGRANE_TEST_HOST_MEMORY;
// Rows below the QoS row move down by one with the host-memory row.
constexpr int shift = with_host_memory ? 1 : 0;

class VELGRANE_PANEL_SUITE : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store's subjects and getters; its handlers only where a case starts them.
        store = &store_t::instance();
        devices = velgrane::gpu_device_cache::instance().get_device_list();
        ASSERT_FALSE(devices.empty());
        // Two entries, the second selected, so the current index is not the default 0.
        store_test_access::set_devices(*store, {devices[0], devices[0]}, devices[0], 1);
        panel = std::make_unique<StateControlWidget>(nullptr);
        grid = qobject_cast<QGridLayout*>(panel->layout());
        ASSERT_NE(grid, nullptr);
        counter = std::make_unique<PushCounter>(*store);
    }
    void TearDown() override
    {
        panel.reset();
        counter.reset();
    }

    // The widget placed at the cell; the spacers span cells that widgets also take.
    QWidget* at(int row, int column) const
    {
        for (int i = 0; i < grid->count(); ++i) {
            int r = 0, c = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &r, &c, &rows, &columns);
            if (r == row && c == column && grid->itemAt(i)->widget() != nullptr) {
                return grid->itemAt(i)->widget();
            }
        }
        return nullptr;
    }
    QComboBox* list_at(int row) const { return qobject_cast<QComboBox*>(at(row, 1)); }
    QComboBox* device_list() const { return list_at(0); }
    QComboBox* qos_list() const { return list_at(1); }
    QComboBox* film_type_list() const { return list_at(10 + shift); }
    QComboBox* generator_list() const { return list_at(11 + shift); }
    QCheckBox* tool(const QString& text) const
    {
        for (auto* box : panel->findChildren<QCheckBox*>()) {
            if (box->text() == text) {
                return box;
            }
        }
        return nullptr;
    }
    QCheckBox* host_memory_box() const { return qobject_cast<QCheckBox*>(at(2, 1)); }

    // (container, done) and then the store's state, as the retrieval ends.
    void fill(const State& sent)
    {
        from_store_thread([&] {
            store->emit_action(kind::container, status::done);
            store->state_subject.on_next(sent);
        });
        ASSERT_TRUE(pump_until([&] { return qos_list()->count() > 0 && counter->states().size() == 1; }));
        pump_for(50ms);
    }
    void act(std::int32_t k, std::int32_t s)
    {
        from_store_thread([&] { store->emit_action(k, s); });
        pump_for(50ms);
    }
    std::vector<QWidget*> controls() const
    {
        std::vector<QWidget*> all = {device_list(), qos_list()};
        for (const char* name : {"Defringe", "Grain", "Halation", "Bloom", "Film damages", "Overscan"}) {
            all.push_back(tool(name));
        }
        all.push_back(film_type_list());
        all.push_back(generator_list());
        if (with_host_memory) {
            all.push_back(host_memory_box());
        }
        return all;
    }
    int enabled_controls() const
    {
        const auto all = controls();
        return static_cast<int>(std::count_if(all.begin(), all.end(), [](QWidget* w) { return w->isEnabled(); }));
    }

    void start_handlers() { running_store(); }

    // Subscribed after the panel: for each action it runs right after the panel's handlers
    // and notes how many controls are enabled then.
    rx::subscription watch_actions(std::vector<std::pair<store_t::action_t, int>>& seen)
    {
        return store->action_subject.get_observable()
            .observe_on(velgrane::benchmark::ui_run_loop().coordination())
            .subscribe([&seen, this](const store_t::action_t& a) { seen.emplace_back(a, enabled_controls()); });
    }

    store_t* store = nullptr;
    std::vector<const void*> devices;
    std::unique_ptr<StateControlWidget> panel;
    QGridLayout* grid = nullptr;
    std::unique_ptr<PushCounter> counter;
};

TEST_F(VELGRANE_PANEL_SUITE, TheGridHoldsTheRowsOfTheProgram)
{
    struct Row {
        int row;
        const char* label;
    };
    std::vector<Row> rows = {{0, "Device: "}, {1, "Qos: "}, {3 + shift, "Tools: "}, {10 + shift, "Grain Film Type: "},
        {11 + shift, "Grain Generator: "}};
    if (with_host_memory) {
        rows.push_back({2, "Host Memory: "});
    }
    for (const Row& r : rows) {
        auto* label = qobject_cast<QLabel*>(at(r.row, 0));
        ASSERT_NE(label, nullptr) << r.label;
        EXPECT_EQ(label->text(), r.label);
    }
    const char* tools[] = {"Defringe", "Grain", "Halation", "Bloom", "Film damages", "Overscan"};
    for (int i = 0; i < 6; ++i) {
        auto* box = qobject_cast<QCheckBox*>(at(4 + shift + i, 1));
        ASSERT_NE(box, nullptr) << tools[i];
        EXPECT_EQ(box->text(), tools[i]);
        EXPECT_FALSE(box->isChecked());
    }
    for (QComboBox* list : {device_list(), qos_list(), film_type_list(), generator_list()}) {
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), 0);
        EXPECT_EQ(list->minimumWidth(), 200);
    }
    EXPECT_EQ(host_memory_box() != nullptr, with_host_memory);
    EXPECT_EQ(grid->contentsMargins(), QMargins(10, 10, 10, 30));
}

TEST_F(VELGRANE_PANEL_SUITE, FillingTheListsAndTheCheckMarksPushesNothing)
{
    State sent = velgrane::benchmark::default_benchmark_state();
    sent.bloom_options.enabled = false;
    sent.grain_options.type = 1;
    fill(sent);

    ASSERT_EQ(device_list()->count(), 2);
    EXPECT_EQ(device_list()->itemText(0).toStdString(), velgrane::device::get_name(devices[0]));
    EXPECT_EQ(device_list()->currentIndex(), 1);
    ASSERT_EQ(qos_list()->count(), 3);
    EXPECT_EQ(qos_list()->itemText(0), "Fast");
    EXPECT_EQ(qos_list()->itemText(2), "Full Gas");
    EXPECT_EQ(qos_list()->currentIndex(), store->get_qos_index());
    // The grain lists start at their first item whatever the state holds.
    EXPECT_EQ(film_type_list()->currentText(), "Negative");
    EXPECT_EQ(generator_list()->currentText(), "Analogue");
    EXPECT_TRUE(tool("Grain")->isChecked());
    EXPECT_TRUE(tool("Defringe")->isChecked());
    EXPECT_FALSE(tool("Bloom")->isChecked());

    // Only the test's own state was pushed.
    EXPECT_TRUE(counter->devices().empty());
    EXPECT_TRUE(counter->qos().empty());
    EXPECT_EQ(counter->states().size(), 1u);

    // A second (container, done) adds nothing and moves nothing.
    device_list()->setCurrentIndex(0);
    act(kind::container, status::done);
    EXPECT_EQ(device_list()->count(), 2);
    EXPECT_EQ(qos_list()->count(), 3);
    EXPECT_EQ(device_list()->currentIndex(), 0);
}

TEST_F(VELGRANE_PANEL_SUITE, OneToggleGivesExactlyOnePushHoweverManyStatesCame)
{
    start_handlers();
    // Before the first state the check boxes are not connected.
    tool("Halation")->setChecked(true);
    pump_for(20ms);
    EXPECT_TRUE(counter->states().empty());

    fill(velgrane::benchmark::default_benchmark_state());
    for (int i = 0; i < 3; ++i) {
        from_store_thread([&] { store->state_subject.on_next(velgrane::benchmark::default_benchmark_state()); });
    }
    pump_for(100ms);
    counter->clear();

    tool("Grain")->click();
    ASSERT_EQ(counter->states().size(), 1u);
    EXPECT_FALSE(counter->states()[0].grain_options.enabled);
    EXPECT_TRUE(counter->states()[0].bloom_options.enabled);
    // The store keeps it.
    EXPECT_TRUE(pump_until([&] { return !store_test_access::processing_state(*store).grain_options.enabled; }));

    counter->clear();
    emit generator_list()->activated(1);
    emit film_type_list()->activated(1);
    ASSERT_EQ(counter->states().size(), 2u);
    EXPECT_EQ(counter->states()[0].grain_options.type, 1);
    EXPECT_EQ(counter->states()[1].grain_options.resolution_type, 1);
    // The copy carries the earlier toggle.
    EXPECT_FALSE(counter->states()[1].grain_options.enabled);
}

TEST_F(VELGRANE_PANEL_SUITE, AChoiceOfDeviceOrQualityPushesItsIndex)
{
    start_handlers();
    fill(velgrane::benchmark::default_benchmark_state());
    emit device_list()->activated(0);
    emit qos_list()->activated(0);
    // Choosing the current item again pushes it again.
    emit qos_list()->activated(0);
    EXPECT_EQ(counter->devices(), std::vector<int>{0});
    EXPECT_EQ(counter->qos(), (std::vector<int>{0, 0}));
    EXPECT_TRUE(pump_until([&] { return store->get_qos_index() == 0 && store->get_selected_index() == 0; }));
}

TEST_F(VELGRANE_PANEL_SUITE, ARealRunLocksTheControlsUntilTheStoreEndsIt)
{
    // The panel and the watcher subscribe before the store's handlers: a run as short as this
    // one can otherwise end, and its done reach every subscriber, before the pushing thread
    // has handed the request to the subscribers after the store's.
    std::vector<std::pair<store_t::action_t, int>> seen;
    auto spy = watch_actions(seen);
    start_handlers();
    fill(velgrane::benchmark::default_benchmark_state());
    const int all = with_host_memory ? 11 : 10;
    ASSERT_EQ(enabled_controls(), all);
    seen.clear();

    // The store answers the request with its own (processing, done) once the run, over an
    // empty resolution list, is over; making its processor may build the kernel library.
    act(kind::processing, status::request);
    ASSERT_TRUE(pump_until([&] { return seen.size() >= 2; }, 120s));
    spy.unsubscribe();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].first.is(kind::processing, status::request));
    EXPECT_EQ(seen[0].second, 0);
    EXPECT_TRUE(seen[1].first.is(kind::processing, status::done));
    EXPECT_EQ(seen[1].second, all);
    // The labels stay enabled throughout.
    EXPECT_TRUE(at(0, 0)->isEnabled());
}

TEST_F(VELGRANE_PANEL_SUITE, EveryEndOfARunUnlocksTheControls)
{
    fill(velgrane::benchmark::default_benchmark_state());
    const int all = with_host_memory ? 11 : 10;
    std::vector<std::pair<store_t::action_t, int>> seen;
    auto spy = watch_actions(seen);
    struct Step {
        std::int32_t kind;
        std::int32_t status;
        int enabled;
    };
    const Step steps[] = {
        {kind::processing, status::request, 0},
        {kind::processing, status::done, all},
        {kind::processing, status::request, 0},
        // A failed run must not leave the options locked for the rest of the session.
        {kind::processing, status::failed, all},
        {kind::processing, status::request, 0},
        {kind::stop, status::done, all},
        {kind::processing, status::request, 0},
        {kind::processing, status::cancelled, all},
        {kind::processing, status::request, 0},
        // Actions that end no run change nothing.
        {kind::upload, status::request, 0},
        {kind::container, status::done, 0},
        {kind::stop, status::request, 0},
        {kind::processing, status::done, all},
    };
    from_store_thread([&] {
        for (const Step& step : steps) {
            store->emit_action(step.kind, step.status);
        }
    });
    ASSERT_TRUE(pump_until([&] { return seen.size() == std::size(steps); }));
    spy.unsubscribe();
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_TRUE(seen[i].first.is(steps[i].kind, steps[i].status)) << i;
        EXPECT_EQ(seen[i].second, steps[i].enabled) << "after " << steps[i].kind << "/" << steps[i].status;
    }
}

#if VELGRANE_TEST_HOST_MEMORY
TEST_F(VELGRANE_PANEL_SUITE, TheHostMemoryBoxSetsTheBackendFlagAndPushesNothing)
{
    velgrane::opencl::use_host_memory = false;
    fill(velgrane::benchmark::default_benchmark_state());
    counter->clear();
    EXPECT_FALSE(host_memory_box()->isChecked());
    host_memory_box()->click();
    EXPECT_TRUE(velgrane::opencl::use_host_memory);
    EXPECT_TRUE(counter->states().empty());
    host_memory_box()->click();
    EXPECT_FALSE(velgrane::opencl::use_host_memory);

    // A received state shows the flag as it is.
    velgrane::opencl::use_host_memory = true;
    from_store_thread([&] { store->state_subject.on_next(velgrane::benchmark::default_benchmark_state()); });
    EXPECT_TRUE(pump_until([&] { return host_memory_box()->isChecked(); }));
    velgrane::opencl::use_host_memory = false;
}
#endif

TEST_F(VELGRANE_PANEL_SUITE, AnEmptyDeviceListLeavesNoCurrentItem)
{
    store_test_access::set_devices(*store, {}, nullptr, 0);
    fill(velgrane::benchmark::default_benchmark_state());
    EXPECT_EQ(device_list()->count(), 0);
    EXPECT_EQ(device_list()->currentIndex(), -1);
    EXPECT_TRUE(counter->devices().empty());
}

TEST_F(VELGRANE_PANEL_SUITE, ADestroyedPanelReceivesNothing)
{
    fill(velgrane::benchmark::default_benchmark_state());
    panel.reset();
    counter->clear();
    from_store_thread([&] {
        store->emit_action(kind::processing, status::request);
        store->state_subject.on_next(velgrane::benchmark::default_benchmark_state());
    });
    pump_for(100ms);
    // Only the test's push: the panel neither crashed nor pushed from a handler.
    EXPECT_EQ(counter->states().size(), 1u);
}

} // namespace
