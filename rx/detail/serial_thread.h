#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace rx::detail {

// One thread that runs its queue in order until it is closed.
class serial_thread {
public:
    static constexpr const char* thread_name = "velgrane-rx";

    serial_thread();
    ~serial_thread();
    serial_thread(const serial_thread&) = delete;
    serial_thread& operator=(const serial_thread&) = delete;

    // Dropped once the thread is closed.
    void post(std::function<void()> task);
    // Stops accepting work and drops the queue; the task in progress runs to its end.
    void close();
    // Waits for the thread to end; from the thread itself it lets the thread go instead.
    void join();
    bool has_finished() const;

private:
    // Shared with the running thread, which may outlive this handle once it has been let go.
    struct core {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> queue;
        bool closed = false;
        bool finished = false;
    };
    static void loop(const std::shared_ptr<core>& state);

    std::shared_ptr<core> core_;
    std::thread thread_;
};

} // namespace rx::detail
