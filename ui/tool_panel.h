#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

class QObject;
class QPropertyAnimation;

namespace velgrane::ui {

// Moves the widget to x, centred in its parent's height.
void place_vertically_centered(QWidget* widget, int x);

// Fades the widget's opacity from start to end and starts at once; when it has run, the
// widget is repainted and the animation deleted.
QPropertyAnimation* fade(QWidget* widget, int duration_ms, QObject* parent, float start, float end);

// The title bar of a collapsible tool panel: arrow, title, on/off box and reset button, drawn
// by the style sheet of its corner type.
class ToolHeader : public QWidget {
    Q_OBJECT

public:
    explicit ToolHeader(const QString& title = QStringLiteral("Tool header"), int corner_type = 3);

    void update_look(bool expanded);

    QCheckBox* on_off_box() { return &check_box; }
    QPushButton* reset() { return &reset_button; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int corner_type;
    QLabel arrow_label;
    QLabel title_label;
    QCheckBox check_box;
    QPushButton reset_button;
};

// A tool panel that collapses to its header and expands to its full height on a click of it.
class Tool : public QWidget {
    Q_OBJECT

public:
    // body is laid out under the header and owned by the panel.
    Tool(const QString& title, int corner_type, QWidget* body);

    bool is_expanded() const { return expanded; }
    ToolHeader* header() { return &tool_header; }

public slots:
    void handleHeaderClicked();

private:
    ToolHeader tool_header;
    int full_height;
    bool expanded = true;
};

} // namespace velgrane::ui
