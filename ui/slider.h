#pragma once

#include <QLineEdit>
#include <QWidget>

namespace velgrane::ui {

// The slider's handle; its state (0 normal, 1 pressed) is reset on every layout.
class SliderHandle : public QWidget {
public:
    using QWidget::QWidget;
    int state = 0;
};

// A slider drawn from five child widgets: track, fill bar from the origin to the handle,
// default marker, handle and origin marker.
class Slider : public QWidget {
    Q_OBJECT

public:
    Slider(float minimum, float maximum, float default_value, QWidget* parent = nullptr);

    float value() const { return current; }
    void set_value(float v);
    // 0 at the minimum, the track length at the maximum; 0 throughout an empty range.
    float value_to_position(float v) const;
    int track_length() const;
    void lay_out();

    QWidget* track_widget() { return &track; }
    QWidget* fill_widget() { return &fill; }
    QWidget* default_marker() { return &default_mark; }
    SliderHandle* handle_widget() { return &handle; }
    QWidget* origin_marker() { return &origin_mark; }
    int margin_width() const { return margin; }

signals:
    void sliderMoved();
    void sliderReleased();
    void valueChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void place_markers();
    float value_at(int x) const;

    QWidget track;
    QWidget fill;
    QWidget default_mark;
    SliderHandle handle;
    QWidget origin_mark;
    int track_height = 4;
    int fill_height = 4;
    int origin_size = 6;
    int default_width = 2;
    int default_height = 10;
    int handle_size = 14;
    int margin = 8;
    float handle_position = 0;
    float default_position = 0;
    float origin_position = 0;
    float minimum;
    float maximum;
    float default_value;
    float current;
};

// A slider with a text field that shows its value and sets it.
class SliderTextInput : public QWidget {
    Q_OBJECT

public:
    SliderTextInput(float minimum, float maximum, float default_value, QWidget* parent = nullptr);

    Slider* slider() { return &slider_; }
    QLineEdit* field() { return &field_; }

signals:
    void valueAction(bool changed, bool undo);

public slots:
    void handleSliderMoved();
    void handleSliderReleased();
    void handleSliderChange();
    void handleEditChange();

private:
    void report(bool undo);

    Slider slider_;
    QLineEdit field_;
    float minimum;
    float maximum;
    float last_value;
};

} // namespace velgrane::ui
