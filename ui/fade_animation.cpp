#include "ui/fade_animation.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

QPropertyAnimation* make_fade_animation(QWidget* target, int duration_ms, QObject* effect_parent, float start, float end)
{
    auto* effect = new QGraphicsOpacityEffect(effect_parent);
    effect->setOpacity(1.0);
    target->setGraphicsEffect(effect);

    auto* animation = new QPropertyAnimation(effect, "opacity");
    animation->setDuration(duration_ms);
    animation->setStartValue(start);
    animation->setEndValue(end);
    // The effect holds opacity to [0, 1], so the curve's overshoot is cut off at both ends.
    animation->setEasingCurve(QEasingCurve::OutBack);
    return animation;
}
