/*
 * Starts the store's handlers once per process, records what is pushed into its device, qos and
 * state subjects, and pushes from a second thread. PushCounter needs only the subjects, so it also
 * works when running_store was not called. Its callbacks append under a mutex on the pushing
 * thread, and the getters hand out copies that later pushes cannot change.
 */
#pragma once

// The process-wide store with its handlers running, and counters of what the interface pushes
// into it (counted on the pushing thread, inside the push).

#include "engine/benchmark_store.h"
#include "tests/engine/store_access.h"
#include "tests/ui/ui_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace ui_test {

using store_t = velgrane::benchmark::state;
using velgrane::benchmark::store_test_access;

inline store_t& running_store()
{
    // A function-local static runs this once, however many cases call it. The flag set after run()
    // tells ApplicationEnvironment::TearDown to shut the store down.
    static const bool started = [] {
        store_t::instance().run(-1);
        store_running = true;
        return true;
    }();
    static_cast<void>(started);
    return store_t::instance();
}

class PushCounter {
public:
    explicit PushCounter(store_t& s)
    {
        subs_.push_back(s.device_subject.get_observable().subscribe([this](const store_t::device_t& d) {
            std::lock_guard lock(mutex_);
            devices_.push_back(d.index);
        }));
        subs_.push_back(s.qos_subject.get_observable().subscribe([this](const store_t::qos_t& q) {
            std::lock_guard lock(mutex_);
            qos_.push_back(q.index);
        }));
        subs_.push_back(s.state_subject.get_observable().subscribe([this](const velgrane::State& st) {
            std::lock_guard lock(mutex_);
            states_.push_back(st);
        }));
    }
    // The callbacks capture this, so they are detached before the vectors and the mutex go.
    ~PushCounter()
    {
        for (const auto& s : subs_) {
            s.unsubscribe();
        }
    }
    std::vector<int> devices() const
    {
        std::lock_guard lock(mutex_);
        return devices_;
    }
    std::vector<int> qos() const
    {
        std::lock_guard lock(mutex_);
        return qos_;
    }
    std::vector<velgrane::State> states() const
    {
        std::lock_guard lock(mutex_);
        return states_;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        devices_.clear();
        qos_.clear();
        states_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> devices_;
    std::vector<int> qos_;
    std::vector<velgrane::State> states_;
    std::vector<rx::subscription> subs_;
};

// Pushes from a thread of its own, as the store's workers do.
template <typename F>
void from_store_thread(F&& push)
{
    // The join lets the push capture locals by reference. A push that waits for the calling
    // thread's event loop would deadlock here.
    std::thread(std::forward<F>(push)).join();
}

} // namespace ui_test
