/*
 * Turns mouse positions into a value in a range and shows it with child widgets, and pairs such a
 * slider with a text field. A press or move goes through value_at to set_value, which clamps,
 * derives the handle's pixel position and lays out the parts; the signal follows, so receivers
 * read the new value. The text input answers by rewriting its field and reporting, while edited
 * text goes back through set_value, which emits nothing and so causes no loop.
 */
#include "ui/slider.h"

#include "ui/style_constants.h"

#include <QHBoxLayout>
#include <QMouseEvent>

#include <algorithm>

namespace velgrane::ui {

namespace {

const QString slider_sheet = QStringLiteral(
    ".sliderTrack { background-color: rgb(30, 30, 30); border-radius: 2px; }\n"
    ".sliderFill { background-color: rgb(86, 132, 196); border-radius: 2px; }\n"
    ".sliderHandle { background-color: rgb(226, 226, 226); border-radius: 7px; }\n"
    ".sliderMarker { background-color: rgb(147, 147, 147); }\n");

} // namespace

Slider::Slider(float min, float max, float default_v, QWidget* parent)
    : QWidget(parent)
    , track(this)
    , fill(this)
    , default_mark(this)
    , handle(this)
    , origin_mark(this)
    , minimum(min)
    , maximum(max)
    , default_value(default_v)
    , current(min)
{
    setMinimumHeight(handle_size + 4);
    const std::pair<QWidget*, const char*> parts[] = {{&track, "sliderTrack"}, {&fill, "sliderFill"},
        {&default_mark, "sliderMarker"}, {&handle, "sliderHandle"}, {&origin_mark, "sliderMarker"}};
    for (const auto& [part, name] : parts) {
        part->setAttribute(Qt::WA_StyledBackground);
        set_class_style(part, QString::fromLatin1(name), slider_sheet);
    }
    handle.setFixedSize(handle_size, handle_size);
    default_mark.setFixedSize(default_width, default_height);
    origin_mark.setFixedSize(origin_size, origin_size);
    set_value(default_value);
}

int Slider::track_length() const
{
    // A width of 216 with margins of 8 leaves 200. Below 16 px the result is negative; value_at
    // tests for that before dividing.
    return static_cast<int>(static_cast<float>(width()) - 2.0f * static_cast<float>(margin));
}

float Slider::value_to_position(float v) const
{
    // An empty range has one place: its start.
    if (!(maximum > minimum)) {
        return 0.0f;
    }
    v = std::clamp(v, minimum, maximum);
    // With a range of -1 to 1 and a track of 200, 0.5 gives 1.5 * 200 / 2 = 150. The callers add
    // the margin.
    return (v - minimum) * static_cast<float>(track_length()) / (maximum - minimum);
}

void Slider::set_value(float v)
{
    current = std::min(maximum, std::max(minimum, v));
    handle_position = value_to_position(current) + static_cast<float>(margin);
    lay_out();
}

void Slider::place_markers()
{
    default_position = value_to_position(default_value) + static_cast<float>(margin);
    // The origin is 0 brought into the range: the middle for -1 to 1, the left end for 2 to 10.
    // The inner max keeps the clamp's upper bound from falling below its lower one.
    origin_position = value_to_position(std::clamp(0.0f, minimum, std::max(minimum, maximum))) + static_cast<float>(margin);
}

void Slider::lay_out()
{
    place_markers();
    const int w = width();
    const int h = height();
    const int cy = h / 2;
    track.setFixedSize(std::max(0, w - 2 * margin), track_height);
    track.move(margin, cy - track_height / 2);

    handle.state = 0;
    handle.update();

    const float from = std::min(origin_position, handle_position);
    // The fill grows from the origin either way: at width 216 and range -1 to 1 the origin is at
    // 108, so 0.5 fills 108 to 158 and -0.5 fills 58 to 108.
    fill.setFixedSize(static_cast<int>(std::abs(origin_position - handle_position)), fill_height);
    fill.move(static_cast<int>(from), cy - fill_height / 2);

    handle.move(static_cast<int>(handle_position - static_cast<float>(handle_size / 2)), cy - handle_size / 2);
    default_mark.move(static_cast<int>(default_position - static_cast<float>(default_mark.width() / 2)),
        cy - default_mark.height() / 2);
    default_mark.setVisible(origin_position != default_position);
    origin_mark.move(static_cast<int>(origin_position - static_cast<float>(origin_size / 2)), cy - origin_size / 2);
}

void Slider::resizeEvent(QResizeEvent*)
{
    // Pixel positions depend on the width, so they are derived anew from the kept value; lay_out
    // alone would leave the handle at its old place.
    set_value(current);
}

float Slider::value_at(int x) const
{
    const int length = track_length();
    if (length <= 0) {
        return minimum;
    }
    // The inverse of value_to_position: x = 158 on a track of 200 gives 150 / 200 = 0.75, which is
    // 0.5 in a range of -1 to 1. The clamp below holds a drag that runs past either end.
    const float share = static_cast<float>(x - margin) / static_cast<float>(length);
    return minimum + std::clamp(share, 0.0f, 1.0f) * (maximum - minimum);
}

void Slider::mousePressEvent(QMouseEvent* event)
{
    set_value(value_at(static_cast<int>(event->position().x())));
    // Set after set_value, whose layout resets it to 0.
    handle.state = 1;
    emit valueChanged();
}

void Slider::mouseMoveEvent(QMouseEvent* event)
{
    set_value(value_at(static_cast<int>(event->position().x())));
    handle.state = 1;
    emit sliderMoved();
}

void Slider::mouseReleaseEvent(QMouseEvent*)
{
    handle.state = 0;
    emit sliderReleased();
}

SliderTextInput::SliderTextInput(float min, float max, float default_v, QWidget* parent)
    : QWidget(parent)
    , slider_(min, max, default_v)
    , minimum(min)
    , maximum(max)
    , last_value(slider_.value())
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(&slider_, 1);
    field_.setFixedWidth(60);
    row->addWidget(&field_, 0);
    field_.setText(QString::number(static_cast<double>(slider_.value()), 'f', 2));
    connect(&slider_, &Slider::sliderMoved, this, &SliderTextInput::handleSliderMoved);
    connect(&slider_, &Slider::sliderReleased, this, &SliderTextInput::handleSliderReleased);
    connect(&slider_, &Slider::valueChanged, this, &SliderTextInput::handleSliderChange);
    connect(&field_, &QLineEdit::editingFinished, this, &SliderTextInput::handleEditChange);
}

void SliderTextInput::report(bool undo)
{
    const float now = slider_.value();
    // The comparison is with the previous report, not with the start of a drag: moving from 0.2 to
    // 0.5 reports (true, false), and the release then reports (false, true).
    const bool changed = last_value != now;
    last_value = now;
    emit valueAction(changed, undo);
}

void SliderTextInput::handleSliderMoved()
{
    field_.setText(QString::number(static_cast<double>(slider_.value()), 'f', 2));
    report(false);
}

void SliderTextInput::handleSliderReleased()
{
    field_.setText(QString::number(static_cast<double>(slider_.value()), 'f', 2));
    report(true);
}

void SliderTextInput::handleSliderChange()
{
    handleSliderReleased();
}

void SliderTextInput::handleEditChange()
{
    bool ok = false;
    float v = field_.text().toFloat(&ok);
    if (!ok) {
        // Text that is no number counts as 0, which the clamp then brings into the range: 2 for a
        // range of 2 to 10.
        v = 0.0f;
    }
    v = std::min(maximum, std::max(minimum, v));
    slider_.set_value(v);
    report(true);
}

} // namespace velgrane::ui
