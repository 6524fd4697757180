#pragma once

#include <QObject>

// Reports the focus changes of the object it is made for, and lets every event through.
class FocusWatcher : public QObject {
    Q_OBJECT

public:
    explicit FocusWatcher(QObject* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void focusChanged(bool in);
};
