#include "rx/detail/serial_thread.h"

#include <pthread.h>

namespace rx::detail {

serial_thread::serial_thread() : core_(std::make_shared<core>())
{
    thread_ = std::thread([state = core_] {
        // Named so that a debugger, top or a test can tell the layer's threads from others.
        pthread_setname_np(pthread_self(), thread_name);
        loop(state);
    });
}

serial_thread::~serial_thread()
{
    close();
    join();
}

void serial_thread::post(std::function<void()> task)
{
    {
        std::lock_guard lock(core_->mutex);
        if (core_->closed) {
            return;
        }
        core_->queue.push_back(std::move(task));
    }
    core_->wake.notify_one();
}

void serial_thread::close()
{
    // The dropped tasks hold copies of values and observers: they are released outside the lock.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(core_->mutex);
        core_->closed = true;
        dropped.swap(core_->queue);
    }
    core_->wake.notify_all();
}

void serial_thread::join()
{
    if (!thread_.joinable()) {
        return;
    }
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    thread_.join();
}

bool serial_thread::has_finished() const
{
    std::lock_guard lock(core_->mutex);
    return core_->finished;
}

void serial_thread::loop(const std::shared_ptr<core>& state)
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->closed || !state->queue.empty(); });
            if (state->closed) {
                state->finished = true;
                return;
            }
            task = std::move(state->queue.front());
            state->queue.pop_front();
        }
        // Every task is a guarded delivery that reports its own exceptions.
        task();
    }
}

} // namespace rx::detail
