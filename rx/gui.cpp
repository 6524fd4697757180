#include "rx/detail/debouncer.h"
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

scheduler gui()
{
    return scheduler([] { return std::shared_ptr<detail::executor>(std::make_shared<detail::gui_worker>()); });
}

} // namespace rx
