#pragma once

#include "rx/gui_anchor.h"
#include "rx/scheduler.h"

#include <QObject>

namespace velgrane::benchmark {

// The one object through which widgets observe the store on the GUI thread. Widgets put
// observe_on(ui_run_loop().coordination()) first in each subscription to a store subject, so
// their handlers run on the GUI thread, one at a time, in the order the values arrived.
//
// The application object owns it and destroys it before the Qt application goes: values still
// queued then are dropped with it, and none is posted afterwards.
class UiRunLoop final : public QObject {
public:
    // On the GUI thread.
    UiRunLoop();
    ~UiRunLoop() override;

    rx::scheduler coordination() const;

private:
    rx::gui_anchor anchor_;
};

// The run loop of the application object that exists now; std::logic_error without one.
UiRunLoop& ui_run_loop();

} // namespace velgrane::benchmark
