#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace velgrane {

// A counting semaphore with a timed wait on the steady clock. The thread type names the
// threads that meet here; nothing in the semaphore needs it.
template <typename Mutex, typename Condition, typename Thread>
class basic_semaphore {
public:
    explicit basic_semaphore(std::int32_t count) : count_(count) {}

    void notify()
    {
        std::unique_lock<Mutex> lock(mutex_);
        ++count_;
        condition_.notify_one();
    }

    // True when a notification was taken before the time ran out.
    template <typename Rep, typename Period>
    bool wait_for(const std::chrono::duration<Rep, Period>& timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_lock<Mutex> lock(mutex_);
        if (!condition_.wait_until(lock, deadline, [&] { return count_ > 0; })) {
            return false;
        }
        --count_;
        return true;
    }

private:
    Mutex mutex_;
    Condition condition_;
    std::int32_t count_;
};

} // namespace velgrane
