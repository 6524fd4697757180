/*
 * Lets a test wait for what observers do on other threads: observers write to a recorder or open a
 * gate, and the test thread reads or waits under the same mutex. Waits end after a timeout, 5
 * seconds unless told otherwise, and then return false, so a lost value fails a test instead of
 * hanging it.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rx_test {

using namespace std::chrono_literals;

// What an observer saw, in order, with the thread each value arrived on.
template <typename T>
class recorder {
public:
    void add(const T& value)
    {
        {
            std::lock_guard lock(mutex_);
            values_.push_back(value);
            threads_.push_back(std::this_thread::get_id());
        }
        changed_.notify_all();
    }

    bool wait_for_count(std::size_t count, std::chrono::milliseconds timeout = 5s) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return values_.size() >= count; });
    }

    std::vector<T> values() const
    {
        std::lock_guard lock(mutex_);
        // A copy made under the lock, so the caller can walk it while add() goes on.
        return values_;
    }

    std::vector<std::thread::id> threads() const
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<T> values_;
    std::vector<std::thread::id> threads_;
};

// A gate an observer can wait at until the test opens it.
class gate {
public:
    void open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    bool wait(std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock lock(mutex_);
        // The flag is tested first, so a gate opened before the wait lets the caller through at
        // once; it does not close again.
        return changed_.wait_for(lock, timeout, [&] { return open_; });
    }
    bool is_open() const
    {
        std::lock_guard lock(mutex_);
        return open_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

} // namespace rx_test
