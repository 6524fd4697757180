/*
 * Records what a store pushes so that a test on another thread can wait for it and read it. Each
 * subscription callback stores its value through add(), which holds the mutex while writing and
 * then wakes the waiters. The readers return copies made under the same mutex, so a test can
 * inspect them while the store goes on pushing. Only actions and progress frames enter the common
 * sequence; errors and hardware lists have their own vectors.
 */
#pragma once

#include "engine/benchmark_store.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace engine_test {

using namespace std::chrono_literals;
using store_t = velgrane::benchmark::state;

// Everything a store pushed, in the order the pushes happened, recorded on the pushing thread.
class event_log {
public:
    explicit event_log(store_t& store)
    {
        subs_.push_back(store.action_subject.get_observable().subscribe([this](const store_t::action_t& a) {
            // Both vectors change under one lock, so a reader never finds an action without its
            // sequence entry. Kind 3 with status 1 is recorded as "action 3/1".
            add([&] {
                actions_.push_back(a);
                sequence_.push_back("action " + std::to_string(a.kind) + "/" + std::to_string(a.status));
            });
        }));
        subs_.push_back(store.error_subject.get_observable().subscribe([this](const store_t::error_t& e) {
            add([&] { errors_.push_back(e); });
        }));
        subs_.push_back(store.progress_subject.get_observable().subscribe([this](const store_t::progress_t& p) {
            add([&] {
                progress_.push_back(p);
                sequence_.push_back("progress");
            });
        }));
        subs_.push_back(store.hardware_list_subject.get_observable().subscribe([this](const store_t::hardware_list_t& l) {
            add([&] { lists_.push_back(l); });
        }));
    }
    ~event_log()
    {
        // The callbacks hold this, so they are detached before the vectors and the mutex they use
        // are destroyed.
        for (const auto& s : subs_) {
            s.unsubscribe();
        }
    }

    // Until the action has been pushed `times` times in all. A fresh clone's first run waits for
    // the kernel library's compile (over 3 minutes beside the other suites' compiles).
    bool wait_for_action(std::int32_t kind, std::int32_t status, std::size_t times = 1,
        std::chrono::milliseconds timeout = 480s)
    {
        // The condition is tested before the first wait, so an action pushed before this call
        // counts too. The result is false if the timeout passes first.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return count_locked(kind, status) >= times; });
    }
    bool wait_for_progress(std::size_t count, std::chrono::milliseconds timeout = 480s)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return progress_.size() >= count; });
    }
    std::size_t count(std::int32_t kind, std::int32_t status) const
    {
        std::lock_guard lock(mutex_);
        return count_locked(kind, status);
    }
    std::vector<store_t::action_t> actions() const { return copy(actions_); }
    std::vector<store_t::error_t> errors() const { return copy(errors_); }
    std::vector<store_t::progress_t> progress() const { return copy(progress_); }
    std::vector<store_t::hardware_list_t> lists() const { return copy(lists_); }
    // Actions as "action kind/status" and frames as "progress", in push order.
    std::vector<std::string> sequence() const { return copy(sequence_); }

private:
    // The function runs with the mutex held, so it must not call count() or the copying readers,
    // which would lock the same non-recursive mutex again. Waiters are notified after the lock is
    // released, so they need not block on it at once.
    template <typename F>
    void add(F&& f)
    {
        {
            std::lock_guard lock(mutex_);
            f();
        }
        changed_.notify_all();
    }
    template <typename T>
    std::vector<T> copy(const std::vector<T>& v) const
    {
        // The caller passes only a reference to the member; its elements are first read here,
        // under the lock, and the returned copy is complete before the lock is released.
        std::lock_guard lock(mutex_);
        return v;
    }
    // The caller must hold the mutex. The wait conditions use this instead of count(), because
    // they already run under the lock.
    std::size_t count_locked(std::int32_t kind, std::int32_t status) const
    {
        std::size_t n = 0;
        for (const auto& a : actions_) {
            n += a.is(kind, status) ? 1 : 0;
        }
        return n;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<store_t::action_t> actions_;
    std::vector<store_t::error_t> errors_;
    std::vector<store_t::progress_t> progress_;
    std::vector<store_t::hardware_list_t> lists_;
    std::vector<std::string> sequence_;
    std::vector<rx::subscription> subs_;
};

} // namespace engine_test
