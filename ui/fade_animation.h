#pragma once

class QObject;
class QPropertyAnimation;
class QWidget;

// An unstarted opacity fade of the target over the duration, on a new opacity effect (owned by
// effect_parent and installed on the target, replacing its previous one). The caller hands the
// animation to a group, which owns it from then on.
QPropertyAnimation* make_fade_animation(QWidget* target, int duration_ms, QObject* effect_parent, float start, float end);
