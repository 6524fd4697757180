// The OpenCL program's entry without --output, on the offscreen platform against the stand-in
// service: the window is driven from its own event loop, as a user would, and photographed.
#include "app/entry.h"
#include "engine/benchmark_store.h"
#include "tests/engine/gpu_fixture.h"
#include "tests/engine/store_access.h"
#include "tests/network/service_world.h"
#include "tests/platform/support/test_support.h"
#include "ui/main_widget.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace {

using velgrane::benchmark::MainWindow;

// What the drive saw, checked once the program has returned.
struct Drive {
    // Names of the finished steps in order. A step is added after it has returned true, so a drive
    // that got stuck leaves a shorter list.
    std::vector<std::string> steps;
    // Stays empty unless the deadline passes; then it names the step that was being waited for.
    std::string failure;
    int progress_seen = 0;
    QStringList categories;
    std::string local_name;
};
// The startup function takes no argument, so the steps leave their results in this one object, and
// the test reads it after run_program has returned.
Drive drive;

void grab(QWidget* widget, const char* name)
{
    std::filesystem::create_directories(VELGRANE_SCREENSHOT_DIR);
    widget->grab().save(QString::fromUtf8(VELGRANE_SCREENSHOT_DIR) + "/" + name);
}

// Looked up afresh on each tick, not kept: it is null before the window exists, and the timer then
// simply waits for the next tick.
MainWindow* window()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<MainWindow*>(w)) {
            return found;
        }
    }
    return nullptr;
}

// Matches the whole caption and returns the first hit at any depth. The drive reads the run's
// state from captions: no button named "Start Bench" means that a run is in progress, so null is
// an ordinary answer here.
QPushButton* button(QWidget* in, const QString& text)
{
    for (auto* b : in->findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

// The busy indicator has faded out and is hidden.
bool spinner_gone(MainWindow* w)
{
    // The indicator is recognised as the direct child label that carries a movie. A panel without
    // such a label counts as having no spinner, so the drive does not wait for one.
    for (auto* label : w->control_panel()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->movie() != nullptr) {
            return label->isHidden();
        }
    }
    return true;
}

// The progress row has faded in.
bool progress_shown(QProgressBar* bar)
{
    // A bar without an opacity effect counts as not shown. The limit of 0.99 spares the test an
    // exact floating-point comparison with 1.
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(bar->graphicsEffect());
    return effect != nullptr && effect->opacity() > 0.99;
}

// Gives an empty list while there is no chart or no category axis, so the step that waits for the
// local entry just tries again.
QStringList chart_categories(MainWindow* w)
{
    QStringList all;
    if (auto* view = w->findChild<QChartView*>(); view && view->chart()) {
        for (auto* axis : view->chart()->axes()) {
            if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis)) {
                all += categories->categories();
            }
        }
    }
    return all;
}

// One step of the drive: true when it is done and the next may start.
using Step = std::function<bool(MainWindow*)>;

void start_drive()
{
    // Each entry is polled until it returns true, so a step must check all its conditions before
    // it acts: whatever it did before returning false would be done again on the next tick. The
    // table is static because the timer's callback uses it long after start_drive has returned.
    static std::vector<std::pair<const char*, Step>> steps = {
        {"ready", [](MainWindow* w) {
             QPushButton* start = button(w, "Start Bench");
             if (start == nullptr || !start->isEnabled() || !spinner_gone(w)) {
                 return false;
             }
             w->resize(1320, 820);
             grab(w, "window-ready.png");
             // Ten frames a resolution: long enough to see the run in progress.
             for (auto* list : w->findChildren<QComboBox*>()) {
                 if (list->findText("Fast") >= 0) {
                     // Setting the index from code does not emit activated, which Qt keeps for a
                     // choice made by the user, so the signal is emitted by hand on the next line.
                     list->setCurrentIndex(list->findText("Fast"));
                     emit list->activated(list->currentIndex());
                 }
             }
             start->click();
             return true;
         }},
        {"running", [](MainWindow* w) {
             const auto bars = w->control_panel()->findChildren<QProgressBar*>();
             // A run that ends before its row has faded in is photographed as it ends.
             const bool ended = button(w, "Start Bench") != nullptr;
             // The count is tested first because bars[1] exists only when there are two bars. The
             // value must be above 0, so the picture shows a run that has advanced.
             if (bars.size() != 2 || bars[1]->value() <= 0 || (!progress_shown(bars[1]) && !ended)) {
                 return false;
             }
             ++drive.progress_seen;
             grab(w, "window-running.png");
             return true;
         }},
        {"finished", [](MainWindow* w) {
             QPushButton* start = button(w, "Start Bench");
             // The button alone would not do: the next steps need the local result, and its name
             // is kept for the chart check at the end of the test.
             const auto local = velgrane::benchmark::state::instance().get_hardware();
             if (start == nullptr || !start->isEnabled() || !local) {
                 return false;
             }
             drive.local_name = local->name;
             // The drive moves on only after this call has returned, so it reaches the dialog only
             // if upload returns while the dialog is still open.
             QMetaObject::invokeMethod(w, "upload");
             return true;
         }},
        {"upload dialog", [](MainWindow* w) {
             auto dialogs = w->findChildren<QDialog*>();
             for (auto* d : dialogs) {
                 // Title and visibility are both checked because findChildren also returns dialogs
                 // that are closed but not yet deleted.
                 if (d->windowTitle() == "Upload Your Benchmark" && d->isVisible()) {
                     grab(d, "upload-dialog.png");
                     d->findChild<QCheckBox*>()->setChecked(true);
                     button(d, "Upload")->click();
                     return true;
                 }
             }
             return false;
         }},
        {"published", [](MainWindow* w) {
             const QStringList categories = chart_categories(w);
             // The mark at the start of a category tells the local result from the published ones.
             // Until it appears, the chart may still show only the other users' entries.
             const bool local_shown = std::any_of(categories.begin(), categories.end(),
                 [](const QString& c) { return c.startsWith(QString::fromUtf8("\u25B6")); });
             QPushButton* start = button(w, "Start Bench");
             if (!local_shown || start == nullptr || !start->isEnabled() || !spinner_gone(w)) {
                 return false;
             }
             // Copied now because the window is closed by the time the test looks at the
             // categories.
             drive.categories = categories;
             grab(w, "window-after-run.png");
             QMetaObject::invokeMethod(w, "manage");
             return true;
         }},
        {"manage dialog", [](MainWindow* w) {
             for (auto* d : w->findChildren<QDialog*>()) {
                 if (d->windowTitle() == "Manage Benchmarks" && d->isVisible()) {
                     grab(d, "manage-dialog.png");
                     d->close();
                     return true;
                 }
             }
             return false;
         }},
        {"close", [](MainWindow* w) {
             button(w, "Close")->click();
             return true;
         }},
    };
    // Index of the step being waited for. It rises by one when a step returns true, so no step is
    // skipped or run again after it is done.
    static std::size_t next = 0;
    // A fresh clone compiles the kernel library on the first frame, beside the other suites'
    // compiles (up to 8 minutes on a loaded machine); ctest stops the test at 15 minutes.
    static const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(13);
    // The application object exists when a startup function runs. As the timer's parent it also
    // deletes the timer when the program ends.
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer] {
        // Tested before the window is looked up, so a program that never opens its window is ended
        // too.
        if (std::chrono::steady_clock::now() > deadline) {
            drive.failure = std::string("timed out waiting for: ") + steps[next].first;
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
            }
            timer->stop();
            QCoreApplication::quit();
            return;
        }
        MainWindow* w = window();
        // After the last step the ticks go on until the program ends, and this check turns them
        // into nothing.
        if (w == nullptr || next >= steps.size()) {
            return;
        }
        if (steps[next].second(w)) {
            drive.steps.push_back(steps[next].first);
            ++next;
        }
    });
    // At most one step runs per tick, which leaves the event loop 50 ms to paint, animate and
    // deliver results in between.
    timer->start(50);
}

// The drive starts with the program's application object.
Q_COREAPP_STARTUP_FUNCTION(start_drive)

TEST(WindowBenchmark, RunsUploadsAndShowsTheLocalResultBesideThePublishedOnes)
{
    velgrane::test::ServiceWorld world{{{"r1", "64x36", 64, 36}, {"r2", "32x18", 32, 18}}};
    // Two other users' published measurements.
    for (const auto& [container, id, name] : {std::tuple{"user-a", "other-a", "Other Card A"}, {"user-b", "other-b", "Other Card B"}}) {
        auto client = world.client(container);
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->login(true).has_value());
        velgrane::benchmark::Hardware h;
        h.id = id;
        h.name = name;
        // 120 over 2000 ms is 60 a second and 300 is 150 a second, so both cards have a result for
        // both resolutions.
        h.measurement["r1"] = {120, std::chrono::milliseconds(2000)};
        h.measurement["r2"] = {300, std::chrono::milliseconds(2000)};
        ASSERT_TRUE(client->upload_hardware_benchmark(h, true).has_value());
    }
    // Both variables are set before the program starts and stay set until the test ends, so they
    // cover the whole run.
    velgrane::test::ScopedEnv key("VELGRANE_CLIENT_API_KEY", world.api_key_text());
    velgrane::test::ScopedEnv url("error_string", world.standin().url());

    // The window's drive needs no full-size grain canvas: the headless end-to-end run and
    // run-benchmark measure the default benchmark on it.
    velgrane::benchmark::store_test_access::set_processing_state(velgrane::benchmark::state::instance(),
        engine_test::with_test_canvas(velgrane::benchmark::default_benchmark_state()));

    // A writable array with a null after the last argument, as main would receive it. The count of
    // 1 means that no option is given, so the program opens its window.
    char name[] = "VelgraneBenchmarkOpenCL";
    char* argv[] = {name, nullptr};
    // Blocks until the window is closed or the deadline quits the loop. Creating the application
    // object inside this call is what starts the drive.
    const int code = velgrane::app::run_program(1, argv, "Velgrane Benchmark OpenCL");

    // Checked beside the exit code because quit ends the loop with 0, so a timeout would not show
    // in the code.
    EXPECT_EQ(drive.failure, "");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(drive.steps,
        (std::vector<std::string>{"ready", "running", "finished", "upload dialog", "published", "manage dialog", "close"}));
    EXPECT_GE(drive.progress_seen, 1);
    EXPECT_TRUE(drive.categories.contains("Other Card A")) << drive.categories.join(", ").toStdString();
    EXPECT_TRUE(drive.categories.contains("Other Card B"));
    EXPECT_TRUE(drive.categories.contains(QString::fromUtf8("\u25B6  ") + QString::fromStdString(drive.local_name)));
}

} // namespace
