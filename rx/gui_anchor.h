#pragma once

#include <memory>

class QObject;

namespace rx {

namespace detail {
struct gui_receiver;
}

// Ties GUI work to the life of one object of the GUI thread. Made and destroyed on the GUI
// thread, before its object is destroyed.
class gui_anchor {
public:
    explicit gui_anchor(QObject* receiver);
    // From here on nothing more is posted; the object's destruction then drops what is queued.
    ~gui_anchor();
    gui_anchor(const gui_anchor&) = delete;
    gui_anchor& operator=(const gui_anchor&) = delete;

    const std::shared_ptr<detail::gui_receiver>& receiver() const { return receiver_; }

private:
    std::shared_ptr<detail::gui_receiver> receiver_;
};

} // namespace rx
