/*
 * Turns clicks on Start into requests on the store and turns the store's progress, action and
 * error streams back into widget state. Every subscription is moved to the GUI loop before it
 * touches a widget, and all but progress are debounced. The is_running flag decides whether a
 * click means start or stop: on_start and on_upload_request set it, while a finished or cancelled
 * action or an error clears it. Start stays disabled until set_buttons sees such a finished or
 * cancelled action.
 */
#include "ui/main_widget.h"

#include "ui/fade_animation.h"
#include "ui/layout_widget.h"
#include "ui/store.h"
#include "ui/ui_run_loop.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSpacerItem>

#include <chrono>
#include <cmath>

ProcessorBar::~ProcessorBar() = default;

namespace velgrane::benchmark {

namespace {

using kind = state::action_kind;
using status = state::action_status;

// Shared by the action and error subscriptions: a value is handled only after 300 ms without a
// newer one in its stream.
constexpr std::chrono::milliseconds action_quiet{300};

bool is_upload_or_update_request(const state::action_t& a)
{
    return a.status == status::request && (a.kind == kind::upload || a.kind == kind::update);
}

} // namespace

QString fps_text(float fps)
{
    return QStringLiteral("%1 (fps)").arg(static_cast<double>(std::fabs(fps)), 3, 'f', 1, QLatin1Char('0'));
}

MainWidget::MainWidget(const std::string& id_text, const std::string& name_text)
    : AppWidget(id_text, name_text, nullptr)
    , close_button(QStringLiteral("Close"))
    , start_button(QStringLiteral("Start Bench"))
    , resolution_label(QStringLiteral("Resolution"))
    , fps_label(QStringLiteral("0.0 (fps)"))
    , total_label(QStringLiteral("Total"))
    , chart_panel(std::make_unique<LayoutWidget>(id_text, name_text, this))
    , progress_layout(std::make_unique<QGridLayout>())
    , progress_widgets{&resolution_label, &resolution_bar, &fps_label, &total_label, &total_bar}
{
    alert = [this](const std::string& message, const std::string& title) { show_error(message, title); };

    layout.setContentsMargins(0, 0, 0, 25);
    setLayout(&layout);

    for (ProcessorBar* bar : {&resolution_bar, &total_bar}) {
        bar->setMinimum(0);
        bar->setMaximum(100);
        bar->setMinimumWidth(150);
    }
    resolution_label.setMinimumWidth(150);
    fps_label.setMinimumWidth(80);
    resolution_label.setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    progress_layout->addWidget(&close_button, 0, 0, Qt::AlignLeft);
    progress_layout->addItem(new QSpacerItem(100, 20, QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding), 0, 1);
    progress_layout->addWidget(&resolution_label, 0, 2, Qt::AlignRight);
    progress_layout->addWidget(&resolution_bar, 0, 3, Qt::AlignLeft);
    progress_layout->addWidget(&fps_label, 0, 4, Qt::AlignLeft);
    progress_layout->addWidget(&total_label, 0, 5, Qt::AlignRight);
    progress_layout->addWidget(&total_bar, 0, 6, Qt::AlignLeft);
    progress_layout->addItem(new QSpacerItem(20, 20, QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding), 0, 7);
    progress_layout->addWidget(&start_button, 0, 8, Qt::AlignRight);
    // Shares the grid cell of Start, so the indicator appears in its place without shifting the
    // row.
    progress_layout->addWidget(&spinner, 0, 8, Qt::AlignRight);

    spinner.setGeometry(start_button.geometry());
    start_button.setContentsMargins(10, 0, 0, 0);
    spinner.setContentsMargins(130, 0, 0, 0);
    spinner.stop();
    spinner.hide();

    progress_layout->setContentsMargins(50, 5, 50, 0);
    chart_panel->setContentsMargins(0, 0, 0, 0);

    layout.addWidget(chart_panel.get(), 0, 0);
    layout.addLayout(progress_layout.get(), 1, 0);
    layout.setRowStretch(0, 1);
    layout.setRowStretch(1, 0);

    start_button.setMinimumWidth(120);
    start_button.setEnabled(false);

    // Waiting: the indicator stands in for Start while the store opens the container.
    spinner_start(&start_button, {});

    // Zero opacity rather than hiding keeps the widgets' space in the row, so nothing moves when
    // fade_progress brings them in.
    for (QWidget* w : progress_widgets) {
        auto* effect = new QGraphicsOpacityEffect(w);
        effect->setOpacity(0.0);
        w->setGraphicsEffect(effect);
    }

    // 1. Close ends the program the ordered way: the event loop returns and the entry shuts
    // the store down, rather than ending the process under the window's feet.
    connect(&close_button, &QPushButton::released, this, [] { QCoreApplication::quit(); });

    const auto on_gui = ui_run_loop().coordination();
    auto& s = store();

    // 2. Two clicks within the double-click interval are one.
    connect(&start_button, &QPushButton::clicked, this, [this](bool checked) { start_clicks.on_next(checked); });
    // The debounce waits for quiet, so even a single click acts only after the system's
    // double-click interval has passed.
    const std::chrono::milliseconds double_click{QApplication::doubleClickInterval()};
    subscriptions.add(start_clicks.get_observable().observe_on(on_gui).debounce(double_click).subscribe(
        [this](bool) { on_start(); }));

    // 3.
    subscriptions.add(s.progress_subject.get_observable().observe_on(on_gui).subscribe(
        [this](const state::progress_t& p) { on_progress(p); }));

    // 4. Filtered before its debounce: only upload and update requests take part in it.
    subscriptions.add(s.action_subject.get_observable()
                          .observe_on(on_gui)
                          .filter(is_upload_or_update_request)
                          .debounce(action_quiet)
                          .subscribe([this](const state::action_t&) { on_upload_request(); }));

    // 5 and 6 debounce first: of actions that follow each other within the period only the
    // last one gets through.
    subscriptions.add(s.action_subject.get_observable()
                          .observe_on(on_gui)
                          .debounce(action_quiet)
                          .filter([](const state::action_t& a) { return a.kind == kind::processing; })
                          .subscribe([this](const state::action_t& a) { fade_progress(a); }));
    // The range test depends on the declaration order of action_kind: any kind placed between
    // processing and update gets through as well.
    subscriptions.add(s.action_subject.get_observable()
                          .observe_on(on_gui)
                          .debounce(action_quiet)
                          .filter([](const state::action_t& a) { return a.kind >= kind::processing && a.kind <= kind::update; })
                          .subscribe([this](const state::action_t& a) { set_buttons(a); }));

    // 7.
    subscriptions.add(s.error_subject.get_observable().observe_on(on_gui).debounce(action_quiet).subscribe(
        [this](const state::error_t& e) { on_error(e); }));
}

MainWidget::~MainWidget()
{
    // The callbacks capture this, so they are cut off while the members they use still exist.
    subscriptions.cut();
}

// Start and Stop share one button. A stop request changes nothing here: is_running and the label
// stay until set_buttons receives the outcome, so another click before then requests a stop again.
void MainWidget::on_start()
{
    if (is_running) {
        store().emit_action(kind::stop, status::request);
        return;
    }
    is_running = true;
    close_button.setEnabled(false);
    start_button.setText(QStringLiteral("Stop Bench"));
    store().emit_action(kind::processing, status::request);
}

void MainWidget::on_progress(const state::progress_t& progress)
{
    // The cast drops the fraction, so 99.9 percent shows as 99 and the bar fills only at a full
    // 100.
    resolution_bar.setValue(static_cast<int>(progress.frame_percent));
    total_bar.setValue(static_cast<int>(progress.total_percent));
    fps_label.setText(fps_text(progress.fps));
    // An id that matches no resolution leaves the previous label in place.
    for (const Resolution& r : store().get_resolutions()) {
        if (r.id == progress.resolution_id) {
            resolution_label.setText(QString::fromStdString(r.name));
            break;
        }
    }
}

// Locks both buttons for the length of the transfer. They are released by the action that
// set_buttons receives at its end, or by on_error, which frees only Close.
void MainWidget::on_upload_request()
{
    is_running = true;
    spinner_start(&start_button, {&close_button});
    start_button.setText(QStringLiteral("Start Bench"));
    start_button.setEnabled(false);
    close_button.setEnabled(false);
}

// A request fades the progress widgets in; every other status fades them out. The start values are
// fixed, so a fade begins at 0 or 1 whatever the opacity was at that moment.
void MainWidget::fade_progress(const state::action_t& action)
{
    const bool in = action.status == status::request;
    auto* group = new QParallelAnimationGroup(this);
    for (QWidget* w : progress_widgets) {
        // Each fade installs a new opacity effect, and Qt deletes the one it replaces, including
        // the initial zero-opacity effect from the constructor.
        group->addAnimation(make_fade_animation(w, 300, this, in ? 0.0f : 1.0f, in ? 1.0f : 0.0f));
    }
    // The group owns its animations and deletes itself when it stops, so nothing here keeps a
    // pointer to it.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Other statuses, such as request, leave the buttons untouched. After a failure Start stays
// disabled under its "Not Available" label and only Close can be used.
void MainWidget::set_buttons(const state::action_t& action)
{
    if (action.status == status::done || action.status == status::cancelled) {
        is_running = false;
        spinner_stop(&start_button, {});
        start_button.setText(QStringLiteral("Start Bench"));
        start_button.setEnabled(true);
        close_button.setEnabled(true);
    } else if (action.status == status::failed) {
        spinner_stop(&start_button, {});
        start_button.setText(QStringLiteral("Not Available"));
        start_button.setEnabled(false);
        close_button.setEnabled(true);
    }
}

void MainWidget::on_error(const state::error_t& error)
{
    is_running = false;
    spinner_stop(&start_button, {});
    start_button.setText(QStringLiteral("Start Bench"));
    start_button.setEnabled(false);
    close_button.setEnabled(true);
    // Comes last because the default alert is modal: the buttons already show their final state
    // while it waits for the user.
    alert(error.error.message(), "Something goes wrong...");
}

} // namespace velgrane::benchmark
