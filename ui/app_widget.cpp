/*
 * Fades a panel's content out and a busy spinner in when work starts, and reverses this when it
 * ends. The spinner's running state is the guard: a start is ignored while it runs and a stop
 * while it does not. The listed widgets are disabled at once but enabled again only when the
 * stop's fades have finished.
 */
#include "ui/app_widget.h"

#include "ui/alert_box.h"
#include "ui/fade_animation.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

AppWidget::AppWidget(const std::string& id_text, const std::string& name_text, QWidget* parent)
    : QWidget(parent)
    , id(id_text)
    , name(name_text)
    , spinner("spinner.gif", QSize(207, 30))
{
}

AppWidget::~AppWidget() = default;

void AppWidget::spinner_start(QWidget* widget, const std::vector<QWidget*>& widgets)
{
    if (spinner.state() == QMovie::Running) {
        return;
    }
    spinner.show();
    for (QWidget* w : widgets) {
        w->setEnabled(false);
    }
    // Deletes itself once the fades have run, so repeated starts leave nothing behind; a widget
    // destroyed before then takes it along.
    auto* group = new QParallelAnimationGroup(this);
    if (widget != nullptr) {
        group->addAnimation(make_fade_animation(widget, 600, this, 1.0f, 0.0f));
    }
    group->addAnimation(make_fade_animation(&spinner, 300, this, 0.0f, 1.0f));
    spinner.start();
    // The pointer becomes null when the group deletes itself, so a later stop touches it only
    // while the start's fades still exist.
    start_group_ = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void AppWidget::spinner_stop(QWidget* widget, const std::vector<QWidget*>& widgets)
{
    if (spinner.state() != QMovie::Running) {
        return;
    }
    if (start_group_) {
        // Its fades would go on driving effects that the stop's fades replace.
        start_group_->stop();
    }
    auto* group = new QParallelAnimationGroup(this);
    // The list is copied because the caller's vector may be gone by the time the fades end. The
    // widgets themselves must still exist then.
    connect(group, &QAbstractAnimation::finished, this, [this, widgets] {
        for (QWidget* w : widgets) {
            w->setEnabled(true);
        }
        spinner.hide();
    });
    if (widget != nullptr) {
        group->addAnimation(make_fade_animation(widget, 600, this, 0.0f, 1.0f));
    }
    group->addAnimation(make_fade_animation(&spinner, 300, this, 1.0f, 0.0f));
    group->start(QAbstractAnimation::DeleteWhenStopped);
    spinner.stop();
}

void AppWidget::show_error(const std::string& message, const std::string& title)
{
    AlertBox box;
    box.setFixedHeight(400);
    // The title becomes the main text and the message the smaller text below it; exec() blocks
    // until the box is closed.
    box.setText(QString::fromStdString(title));
    box.setInformativeText(QString::fromStdString(message));
    box.exec();
}
