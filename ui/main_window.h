#pragma once

#include <QMainWindow>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace velgrane::benchmark {

class MainWidget;

// The window of the program: the control panel with a menu bar, its geometry kept between
// runs, the about box, the export of the last measurement and the two dialogs.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(const std::string& container_id, const std::string& text, QWidget* parent);
    ~MainWindow() override;

    // The hardware name with what would make it a path or a spaced name replaced by '_'.
    static QString proposed_file_name(const std::string& hardware_name);

    // Asks where to write the result file, given the dialog's caption and proposed name;
    // nothing when cancelled. A modal save dialog unless replaced (tests do).
    std::function<std::optional<QString>(const QString& caption, const QString& proposed)> ask_save_path;
    // Shows a warning (text, informative text); a modal alert unless replaced.
    std::function<void(const QString& text, const QString& informative)> warn;

    MainWidget* control_panel() const { return main_widget; }

public slots:
    void velgrane_tips();
    void upload();
    void export_to_file();
    void manage();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void create_menus();
    void restore_geometry();
    void save_geometry();

    MainWidget* main_widget;
};

} // namespace velgrane::benchmark
