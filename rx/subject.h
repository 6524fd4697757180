#pragma once

#include "rx/detail/subject_core.h"
#include "rx/observable.h"

#include <memory>

namespace rx {

// A hot, multicast source: no initial value, no replay, never completed. Copies of a subject
// are the same subject.
template <typename T>
class subject {
public:
    subject() : core_(std::make_shared<detail::subject_core<T>>()) {}

    // From any thread. Observers without a scheduler run inside this call, on this thread.
    void on_next(const T& value) const { core_->on_next(value); }

    observable<T> get_observable() const { return observable<T>(core_); }

private:
    std::shared_ptr<detail::subject_core<T>> core_;
};

} // namespace rx
