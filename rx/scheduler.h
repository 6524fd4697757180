#pragma once

#include <functional>
#include <memory>

namespace rx {

namespace detail {

// A serial worker: tasks posted to one worker run one at a time, in the order posted. Posting
// to a worker that has been shut down drops the task.
class executor {
public:
    virtual ~executor() = default;
    virtual void post(std::function<void()> task) = 0;
};

} // namespace detail

// Where the observers after an observe_on run. Each subscription asks for its own worker
// when it is made.
class scheduler {
public:
    using factory = std::function<std::shared_ptr<detail::executor>()>;

    explicit scheduler(factory make);
    std::shared_ptr<detail::executor> create_worker() const;

private:
    factory make_;
};

// Workers handed out round-robin over one process-wide pool of max(hardware threads, 4)
// threads; subscriptions that share a pool thread wait behind each other.
scheduler event_loop();

// Every worker is a thread of its own, ended when its subscription is cut.
scheduler new_thread();

// Posts to the Qt GUI thread (the thread of the application object) through its event
// queue. Without an application object the values are dropped.
scheduler gui();

class gui_anchor;
// Posts to the GUI thread through the event queue of the anchor's object: work that is still
// queued when the anchor goes is dropped with it, and nothing is posted afterwards.
scheduler gui(const gui_anchor& anchor);

// Stops accepting work, drops whatever is queued and joins every worker thread except the
// caller's own. Workers asked for afterwards come from a fresh pool.
void shutdown();

} // namespace rx
