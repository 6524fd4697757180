/*
 * Builds a collapsible panel, the header that drives it, and helpers for vertical centring and
 * opacity fades. A mouse press on the header emits clicked, and the panel's slot answers by
 * flipping its expanded state, fixing a new height and restyling the header.
 */
#include "ui/tool_panel.h"

#include "ui/fade_animation.h"
#include "ui/style_constants.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QStyleOption>
#include <QVBoxLayout>

namespace velgrane::ui {

void place_vertically_centered(QWidget* widget, int x)
{
    const int parent_height = widget->parentWidget() != nullptr ? widget->parentWidget()->height() : 0;
    // Both halves are whole numbers: in the 40-pixel header, the 16-pixel title gets y = 20 - 8 =
    // 12. A missing parent counts as height 0.
    widget->move(x, parent_height / 2 - widget->height() / 2);
}

QPropertyAnimation* fade(QWidget* widget, int duration_ms, QObject* parent, float start, float end)
{
    QPropertyAnimation* animation = make_fade_animation(widget, duration_ms, parent, start, end);
    // deleteLater is used because the animation is still emitting this signal; deleting it here
    // would pull it from under its own call.
    QObject::connect(animation, &QAbstractAnimation::finished, animation, [widget, animation] {
        widget->update();
        animation->deleteLater();
    });
    animation->start();
    return animation;
}

ToolHeader::ToolHeader(const QString&, int corner)
    : QWidget(nullptr)
    , corner_type(corner)
    , arrow_label(this)
    , title_label(QStringLiteral("Tool Title"), this)
    , check_box(this)
    , reset_button(QString(), this)
{
    // The size comes first because the centring calls below read this height.
    setFixedSize(250, 40);
    check_box.setToolTip(QStringLiteral("Tool On/Off"));
    reset_button.setToolTip(QStringLiteral("Reset tool settings to the defaults"));
    arrow_label.setFixedHeight(10);
    title_label.setFixedHeight(16);
    check_box.setFixedHeight(20);
    reset_button.setFixedHeight(22);
    set_class_style(&reset_button, QStringLiteral("resetButton"), QStringLiteral("/* */"));
    update_look(true);
    place_vertically_centered(&arrow_label, 15);
    place_vertically_centered(&title_label, 40);
    place_vertically_centered(&check_box, 205);
    place_vertically_centered(&reset_button, 175);
}

void ToolHeader::update_look(bool expanded)
{
    // The unsigned cast turns a negative corner into a huge value, so one comparison rejects both
    // ends.
    if (static_cast<unsigned>(corner_type) >= tool_header_style_sheets.size()) {
        return;
    }
    set_class_style(this, expanded ? QStringLiteral("toolHeadExpanded") : QStringLiteral("toolHeadCollapsed"),
        tool_header_style_sheets[static_cast<std::size_t>(corner_type)]);
    // Neither arrow is among the resources, so the label stays empty.
    arrow_label.setPixmap(QPixmap(expanded ? QStringLiteral(":/icons/controls/ArrowDown.png")
                                           : QStringLiteral(":/icons/controls/ArrowRight.png")));
}

void ToolHeader::mousePressEvent(QMouseEvent*)
{
    emit clicked();
}

void ToolHeader::paintEvent(QPaintEvent*)
{
    // A QWidget subclass that overrides painting gets its style sheet background only by drawing
    // PE_Widget itself.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

Tool::Tool(const QString& title, int corner_type, QWidget* body) : tool_header(title, corner_type)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(&tool_header);
    if (body != nullptr) {
        if (static_cast<unsigned>(corner_type) < tool_body_style_sheets.size()) {
            set_class_style(body, QStringLiteral("toolbody"), tool_body_style_sheets[static_cast<std::size_t>(corner_type)]);
        }
        column->addWidget(body);
    }
    // Measured once, with the body's size hint at this moment: header 40 plus a body hint of 200
    // gives 240, and later growth of the body does not change it.
    full_height = column->sizeHint().height();
    setFixedHeight(full_height);
    connect(&tool_header, &ToolHeader::clicked, this, &Tool::handleHeaderClicked);
}

void Tool::handleHeaderClicked()
{
    expanded = !expanded;
    setFixedHeight(expanded ? full_height : tool_header.height());
    tool_header.update_look(expanded);
}

} // namespace velgrane::ui
