#include "rx/detail/debouncer.h"
#include "rx/gui_anchor.h"
#include "rx/scheduler.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace rx {
namespace detail {

namespace {

// Raised by shutdown: GUI work queued before it finds a newer generation and does nothing.
std::atomic<unsigned> gui_generation{0};

// Hands the task to the application's event queue, which runs queued calls in order.
void post_to_gui(std::function<void()> task)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    const unsigned generation = gui_generation.load();
    QMetaObject::invokeMethod(
        app,
        [task = std::move(task), generation] {
            if (generation == gui_generation.load()) {
                task();
            }
        },
        Qt::QueuedConnection);
}

class gui_worker final : public executor {
public:
    void post(std::function<void()> task) override { post_to_gui(std::move(task)); }
};

} // namespace

// The anchor's object, for as long as the anchor lives. Posting holds the lock, so the object
// cannot go away between the check and the post.
struct gui_receiver {
    std::mutex mutex;
    QObject* object = nullptr;
};

namespace {

class anchored_worker final : public executor {
public:
    explicit anchored_worker(std::shared_ptr<gui_receiver> receiver) : receiver_(std::move(receiver)) {}
    void post(std::function<void()> task) override
    {
        const unsigned generation = gui_generation.load();
        std::lock_guard lock(receiver_->mutex);
        if (receiver_->object == nullptr) {
            return;
        }
        QMetaObject::invokeMethod(
            receiver_->object,
            [task = std::move(task), generation] {
                if (generation == gui_generation.load()) {
                    task();
                }
            },
            Qt::QueuedConnection);
    }

private:
    std::shared_ptr<gui_receiver> receiver_;
};

} // namespace

void close_gui_work()
{
    ++gui_generation;
}

struct debouncer::timer_box {
    std::chrono::milliseconds period;
    std::function<void()> fire;
    std::mutex mutex;
    bool closed = false;
    QPointer<QTimer> timer; // made, started and fired on the GUI thread only
};

debouncer::debouncer(std::chrono::milliseconds period, std::function<void()> fire)
    : box_(std::make_shared<timer_box>())
{
    box_->period = period;
    box_->fire = std::move(fire);
}

debouncer::~debouncer()
{
    std::lock_guard lock(box_->mutex);
    box_->closed = true;
    if (box_->timer) {
        // The timer belongs to the GUI thread; let that thread delete it.
        box_->timer->deleteLater();
    }
}

void debouncer::kick()
{
    post_to_gui([weak = std::weak_ptr<timer_box>(box_)] {
        auto box = weak.lock();
        if (!box) {
            return;
        }
        std::lock_guard lock(box->mutex);
        if (box->closed) {
            return;
        }
        if (!box->timer) {
            // Owned by the application as well, so it goes with it if no event loop runs
            // after the debouncer is gone.
            box->timer = new QTimer(QCoreApplication::instance());
            box->timer->setSingleShot(true);
            // A coarse timer may fire up to 5% early or late, so of two debounces kicked a
            // moment apart the later could run first: the window's handlers rely on their order.
            box->timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(box->timer, &QTimer::timeout, [weak] {
                if (auto live = weak.lock()) {
                    live->fire();
                }
            });
        }
        box->timer->start(box->period);
    });
}

} // namespace detail

gui_anchor::gui_anchor(QObject* receiver) : receiver_(std::make_shared<detail::gui_receiver>())
{
    receiver_->object = receiver;
}

gui_anchor::~gui_anchor()
{
    std::lock_guard lock(receiver_->mutex);
    receiver_->object = nullptr;
}

scheduler gui()
{
    return scheduler([] { return std::shared_ptr<detail::executor>(std::make_shared<detail::gui_worker>()); });
}

scheduler gui(const gui_anchor& anchor)
{
    return scheduler([receiver = anchor.receiver()] {
        return std::shared_ptr<detail::executor>(std::make_shared<detail::anchored_worker>(receiver));
    });
}

} // namespace rx
