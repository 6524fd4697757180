/*
 * Installs itself as an event filter on its parent and turns FocusIn and FocusOut into
 * focusChanged(true) and focusChanged(false); a null parent leaves it watching nothing.
 */
#include "ui/focus_watcher.h"

#include <QEvent>

FocusWatcher::FocusWatcher(QObject* parent) : QObject(parent)
{
    if (parent != nullptr) {
        parent->installEventFilter(this);
    }
}

bool FocusWatcher::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        emit focusChanged(true);
    } else if (event->type() == QEvent::FocusOut) {
        emit focusChanged(false);
    }
    return false;
}
