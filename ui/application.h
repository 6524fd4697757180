#pragma once

#include <QApplication>

#include <memory>
#include <string>

namespace velgrane::benchmark {
class UiRunLoop;
}

// The Qt application object of the window: its display name, its look and its icon, and the
// run loop through which the widgets observe the store. One per process, GUI mode only.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv, const std::string& display_name, const std::string& extra);
    // The run loop goes first, while the Qt application still exists.
    ~Application() override;

    // The Fusion fallback's dark palette, made the application palette.
    static void set_dark_palette();

private:
    std::string extra_;
    std::unique_ptr<velgrane::benchmark::UiRunLoop> run_loop_;
};
