#pragma once

// What the interface pushes into the store, recorded on the pushing thread inside the push.

#include "engine/benchmark_store.h"

#include <mutex>
#include <vector>

namespace ui_test {

template <typename T>
class Recorder {
public:
    explicit Recorder(const rx::subject<T>& source)
        : sub_(source.get_observable().subscribe([this](const T& v) {
            std::lock_guard lock(mutex_);
            values_.push_back(v);
        }))
    {
    }
    ~Recorder() { sub_.unsubscribe(); }
    std::vector<T> values() const
    {
        std::lock_guard lock(mutex_);
        return values_;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        values_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<T> values_;
    rx::subscription sub_;
};

} // namespace ui_test
