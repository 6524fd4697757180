/*
 * Drives the main widget with store events and button clicks, then checks what the user would see
 * and what the panel pushed back. Each step goes through run, which emits an action or an error
 * from the store's side, or clicks the start button, and then pumps the event loop long enough for
 * the panel to react. A Recorder on the action subject counts the requests, and a replaced alert
 * hook collects the messages. The store is a single shared instance, so a test that changes its
 * data has to put it back.
 */
#include "tests/ui/action_recorder.h"
#include "tests/ui/store_fixture.h"
#include "ui/main_widget.h"

#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>

#include <variant>

namespace {

using namespace ui_test;
using velgrane::Error;
using velgrane::benchmark::fps_text;
using velgrane::benchmark::MainWidget;
using kind = store_t::action_kind;
using status = store_t::action_status;

struct Action {
    int kind;
    int status;
};
// Only the title varies; run supplies the same message for each failure.
struct Failure {
    const char* title;
};
struct Click {};
using Step = std::variant<Action, Failure, Click>;

struct Look {
    const char* start_text;
    bool start_enabled;
    bool spinner;
    bool close_enabled;
};

// One scenario: the steps to run on a fresh panel, then the expected look and the expected counts.
struct Case {
    const char* name;
    std::vector<Step> steps;
    Look look;
    // Pushes of (processing, request) and (stop, request) the panel made.
    int starts;
    int stops;
    int alerts;
};

class ControlPanel : public ::testing::Test {
protected:
    // The recorder is subscribed before the panel exists, so a push made during construction is
    // recorded too. The alert hook is replaced before the panel is shown, so errors land in
    // alerts.
    void SetUp() override
    {
        store = &store_t::instance();
        actions = std::make_unique<Recorder<store_t::action_t>>(store->action_subject);
        panel = std::make_unique<MainWidget>("com.velgrane.test", "");
        panel->alert = [this](const std::string& message, const std::string& title) { alerts.emplace_back(message, title); };
        panel->resize(1320, 760);
        panel->show();
        pump_for(100ms);
    }
    // The panel goes first, so the recorder is still listening while it is destroyed. Resetting an
    // empty pointer does nothing, which allows a call without a preceding SetUp.
    void TearDown() override
    {
        panel.reset();
        actions.reset();
    }

    // Buttons are found by their current text. The start button changes its text with the state,
    // so start() lists all three and looks it up anew on each call; null means no button shows any
    // of them.
    QPushButton* button(const std::vector<QString>& texts) const
    {
        for (auto* b : panel->findChildren<QPushButton*>()) {
            if (std::find(texts.begin(), texts.end(), b->text()) != texts.end()) {
                return b;
            }
        }
        return nullptr;
    }
    QPushButton* start() const { return button({"Start Bench", "Stop Bench", "Not Available"}); }
    QPushButton* close() const { return button({"Close"}); }
    // The first direct child label that has a movie decides; without one the spinner counts as
    // stopped.
    bool spinner_runs() const
    {
        for (auto* label : panel->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            if (label->movie() != nullptr) {
                return label->movie()->state() == QMovie::Running;
            }
        }
        return false;
    }
    // The recorder hears the whole subject, not just the panel. The counts stand for the panel's
    // own pushes only as long as no step itself emits (processing, request) or (stop, request).
    int count(int k, int s) const
    {
        const auto all = actions->values();
        return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const auto& a) { return a.is(k, s); }));
    }

    void run(const Step& step)
    {
        if (const auto* a = std::get_if<Action>(&step)) {
            // The pause has to outlast the panel's debounce, or the look would be read before the
            // action took effect.
            from_store_thread([&] { store->emit_action(a->kind, a->status); });
            pump_for(450ms);
        } else if (const auto* f = std::get_if<Failure>(&step)) {
            from_store_thread([&] { store->emit_error({f->title, "", Error(400, "it broke")}); });
            pump_for(450ms);
        } else {
            // Without the wait a following Click step would fall within the double-click interval
            // and be swallowed, so "stop asked" would never send its stop.
            start()->click();
            // The double-click interval, and the answer's debounce of the request.
            pump_for(std::chrono::milliseconds(QApplication::doubleClickInterval()) + 450ms);
        }
    }

    store_t* store = nullptr;
    std::unique_ptr<Recorder<store_t::action_t>> actions;
    std::unique_ptr<MainWidget> panel;
    std::vector<std::pair<std::string, std::string>> alerts;
};

TEST_F(ControlPanel, ActionSequencesLeaveTheButtonsInTheirStates)
{
    // Several looks differ in a single field: waiting and busy in the close button, waiting and
    // after_error in the spinner, after_error and not_available in the text. All four fields are
    // needed to tell them apart.
    const Look waiting{"Start Bench", false, true, true};
    const Look ready{"Start Bench", true, false, true};
    const Look running{"Stop Bench", true, false, false};
    const Look busy{"Start Bench", false, true, false};
    const Look not_available{"Not Available", false, false, true};
    const Look after_error{"Start Bench", false, false, true};
    const Action container_done{kind::container, status::done};

    // A click on stop leaves the look at running until (processing, cancelled) arrives. After an
    // error or a failed run the button stays disabled, but a later end, (processing, done) or
    // (stop, done), makes it ready again.
    const std::vector<Case> cases = {
        {"waiting", {}, waiting, 0, 0, 0},
        {"container request changes nothing", {Action{kind::container, status::request}}, waiting, 0, 0, 0},
        {"ready", {container_done}, ready, 0, 0, 0},
        {"running", {container_done, Click{}}, running, 1, 0, 0},
        {"stop asked", {container_done, Click{}, Click{}}, running, 1, 1, 0},
        {"stopped", {container_done, Click{}, Click{}, Action{kind::processing, status::cancelled}}, ready, 1, 1, 0},
        {"finished", {container_done, Click{}, Action{kind::processing, status::done}}, ready, 1, 0, 0},
        {"busy", {container_done, Action{kind::upload, status::request}}, busy, 0, 0, 0},
        {"uploaded", {container_done, Action{kind::upload, status::request}, Action{kind::upload, status::done}}, ready, 0, 0, 0},
        {"upload failed", {container_done, Action{kind::upload, status::request}, Action{kind::upload, status::failed}},
            not_available, 0, 0, 0},
        {"retrieval failed", {Failure{"get resolutions"}, Action{kind::container, status::failed}}, not_available, 0, 0, 1},
        {"error", {container_done, Failure{"get benchmarks"}}, after_error, 0, 0, 1},
        {"error during a run", {container_done, Click{}, Failure{"hardware benchmark processing exception"}}, after_error, 1, 0, 1},
        {"error during a run, then its end", {container_done, Click{}, Failure{"hardware benchmark processing exception"},
             Action{kind::processing, status::done}}, ready, 1, 0, 1},
        {"run failed", {container_done, Click{}, Action{kind::processing, status::failed}}, not_available, 1, 0, 0},
        {"run failed, then a later end", {container_done, Click{}, Action{kind::processing, status::failed},
             Action{kind::stop, status::done}}, ready, 1, 0, 0},
        {"failed export", {container_done, Failure{"file error"}, Action{kind::result_file, status::failed}}, after_error, 0, 0, 1},
        {"exported", {container_done, Action{kind::result_file, status::done}}, ready, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new panel and recorder, so no state carries over. The alerts are
        // cleared once the old panel is gone and can no longer add to them.
        TearDown();
        alerts.clear();
        SetUp();
        for (const Step& step : c.steps) {
            run(step);
        }
        ASSERT_NE(start(), nullptr);
        EXPECT_EQ(start()->text(), c.look.start_text);
        EXPECT_EQ(start()->isEnabled(), c.look.start_enabled);
        EXPECT_EQ(spinner_runs(), c.look.spinner);
        EXPECT_EQ(close()->isEnabled(), c.look.close_enabled);
        EXPECT_EQ(count(kind::processing, status::request), c.starts);
        EXPECT_EQ(count(kind::stop, status::request), c.stops);
        ASSERT_EQ(static_cast<int>(alerts.size()), c.alerts);
        for (const auto& [message, title] : alerts) {
            // The store's message reaches the user unchanged, while the failure's own title, such
            // as "get benchmarks", is replaced by a fixed one.
            EXPECT_EQ(message, "it broke");
            EXPECT_EQ(title, "Something goes wrong...");
        }
    }
}

TEST_F(ControlPanel, ADoubleClickOnStartIsOneStart)
{
    run(Action{kind::container, status::done});
    start()->click();
    // Comes before the loop has run. Taken as a click of its own it would either start a second
    // run or, with the button already on stop, ask for a stop; both counts rule that out.
    start()->click();
    pump_for(std::chrono::milliseconds(QApplication::doubleClickInterval()) + 450ms);
    EXPECT_EQ(count(kind::processing, status::request), 1);
    EXPECT_EQ(count(kind::stop, status::request), 0);
    EXPECT_EQ(start()->text(), "Stop Bench");
}

// The sign is dropped and the value rounded to one decimal: -12.36 reads 12.4, and 0.04 reads 0.0.
TEST(ProgressText, FramesPerSecondReadOutWithOneDecimal)
{
    const std::pair<float, const char*> cases[] = {
        {-12.36f, "12.4 (fps)"}, {1234.56f, "1234.6 (fps)"}, {0.04f, "0.0 (fps)"}, {12.3456f, "12.3 (fps)"}, {0.0f, "0.0 (fps)"}};
    for (const auto& [fps, text] : cases) {
        EXPECT_EQ(fps_text(fps), text) << fps;
    }
}

TEST_F(ControlPanel, ProgressSetsTheBarsReadoutAndResolutionName)
{
    store_test_access::set_resolutions(*store, {{"r1", "1280 x 720", 1280, 720}});
    auto bars = panel->findChildren<QProgressBar*>();
    ASSERT_EQ(bars.size(), 2);
    // Finds a label by the text it shows, so a null result means that no direct child label reads
    // so at the moment.
    const auto label = [&](const QString& text) {
        for (auto* l : panel->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            if (l->text() == text) {
                return l;
            }
        }
        return static_cast<QLabel*>(nullptr);
    };
    ASSERT_NE(label("Resolution"), nullptr);
    from_store_thread([&] {
        store_t::progress_t p;
        p.resolution_id = "r1";
        p.frame_percent = 99.9f;
        p.total_percent = 45.5f;
        p.fps = -12.36f;
        store->progress_subject.on_next(p);
    });
    // Percentages are cut, not rounded: 99.9 shows as 99 and 45.5 as 45. The first bar follows the
    // frame share, the second the total.
    ASSERT_TRUE(pump_until([&] { return bars[0]->value() == 99; }));
    EXPECT_EQ(bars[1]->value(), 45);
    EXPECT_NE(label("12.4 (fps)"), nullptr);
    EXPECT_NE(label("1280 x 720"), nullptr);

    // An unknown resolution leaves the name as it is.
    from_store_thread([&] {
        store_t::progress_t p;
        p.resolution_id = "elsewhere";
        p.frame_percent = 10.0f;
        store->progress_subject.on_next(p);
    });
    ASSERT_TRUE(pump_until([&] { return bars[0]->value() == 10; }));
    EXPECT_NE(label("1280 x 720"), nullptr);
    // The store outlives this test, so the resolution is removed again for the tests that follow.
    store_test_access::set_resolutions(*store, {});
}

} // namespace
