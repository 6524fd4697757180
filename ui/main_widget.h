#pragma once

#include "engine/benchmark_store.h"
#include "rx/subject.h"
#include "ui/app_widget.h"
#include "ui/processor_bar.h"
#include "ui/subscriptions.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velgrane::benchmark {

class LayoutWidget;

// The frames-per-second readout of a progress value: its absolute value with one decimal.
QString fps_text(float fps);

// The central widget of the main window: the chart panel above the progress row with Close,
// the resolution being measured, the frames per second, the whole run and Start/Stop. The only
// place where a benchmark is started and stopped.
class MainWidget : public AppWidget {
    Q_OBJECT

public:
    MainWidget(const std::string& id, const std::string& name);
    ~MainWidget() override;

    // Where an error from the store is shown; the modal alert unless replaced (tests do).
    std::function<void(const std::string& message, const std::string& title)> alert;

private:
    void on_start();
    void on_progress(const state::progress_t& progress);
    void on_upload_request();
    void fade_progress(const state::action_t& action);
    void set_buttons(const state::action_t& action);
    void on_error(const state::error_t& error);

    bool is_running = false;
    QPushButton close_button;
    QPushButton start_button;
    QLabel resolution_label;
    ProcessorBar resolution_bar;
    QLabel fps_label;
    QLabel total_label;
    ProcessorBar total_bar;
    QGridLayout layout;
    std::unique_ptr<LayoutWidget> chart_panel;
    std::unique_ptr<QGridLayout> progress_layout;
    std::vector<QWidget*> progress_widgets;
    // The Start button's clicks, as values for the debounce.
    rx::subject<bool> start_clicks;
    Subscriptions subscriptions;
};

} // namespace velgrane::benchmark
