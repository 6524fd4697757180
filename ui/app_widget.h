#pragma once

#include "ui/spinner.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class QParallelAnimationGroup;

// The base of the application's panels: the busy indicator with its fade transitions and a
// modal error box. A subclass places the indicator in its own layout.
class AppWidget : public QWidget {
    Q_OBJECT

public:
    AppWidget(const std::string& id, const std::string& name, QWidget* parent);
    ~AppWidget() override;

    void show_error(const std::string& message, const std::string& title);

protected:
    // The indicator takes the place of widget (which may be null) and widgets are disabled.
    // Ignored while the indicator runs.
    void spinner_start(QWidget* widget, const std::vector<QWidget*>& widgets);
    // The reverse: widgets are enabled and the indicator hidden when the fades end. Ignored
    // while the indicator does not run.
    void spinner_stop(QWidget* widget, const std::vector<QWidget*>& widgets);

    std::string id;
    std::string name;
    Spinner spinner;

private:
    // The start transition's group while it runs; a stop during it ends it first.
    QPointer<QParallelAnimationGroup> start_group_;
};
