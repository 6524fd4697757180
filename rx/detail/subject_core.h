/*
 * Keeps a locked list of observers and hands each pushed value to them in the order they were
 * attached. attach returns the id that detach needs later. on_next holds the mutex only while
 * copying the list, not while the heads run.
 */
#pragma once

#include "rx/subscription.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace rx::detail {

template <typename T>
class subject_core {
public:
    using sink = std::function<void(const T&)>;

    std::uint64_t attach(std::shared_ptr<subscription_state> state, sink head)
    {
        std::lock_guard lock(mutex_);
        const auto id = next_id_++;
        entries_.push_back(std::make_shared<entry>(entry{id, std::move(state), std::move(head)}));
        return id;
    }

    void detach(std::uint64_t id)
    {
        // Locals die in reverse order, so this must be declared before the lock to outlive it. An
        // unknown id changes nothing.
        std::shared_ptr<entry> removed; // released outside the lock: it may own a worker
        std::lock_guard lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e->id == id; });
        if (it != entries_.end()) {
            removed = std::move(*it);
            entries_.erase(it);
        }
    }

    // Walks a snapshot, so observers may subscribe, cut or push from inside their call.
    void on_next(const T& value) const
    {
        // An observer attached during the walk first sees the next value. One detached meanwhile
        // stays alive through this copy.
        std::vector<std::shared_ptr<entry>> snapshot;
        {
            std::lock_guard lock(mutex_);
            snapshot = entries_;
        }
        for (const auto& e : snapshot) {
            deliver(*e->state, [&] { e->head(value); });
        }
    }

private:
    struct entry {
        std::uint64_t id;
        std::shared_ptr<subscription_state> state;
        sink head;
    };

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<entry>> entries_;
    // Ids only count up, so a late detach cannot hit a newer entry.
    std::uint64_t next_id_ = 0;
};

} // namespace rx::detail
