#pragma once

#include "rx/detail/debouncer.h"
#include "rx/detail/subject_core.h"
#include "rx/scheduler.h"
#include "rx/subscription.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace rx {

// The values of one subject, with the operators laid over them. Operators return a new
// observable; nothing happens until subscribe.
template <typename T>
class observable {
public:
    using sink = std::function<void(const T&)>;

    explicit observable(std::shared_ptr<detail::subject_core<T>> source) : source_(std::move(source)) {}

    // Runs where the values are at that point of the chain: on the pushing thread before an
    // observe_on, on the worker after it.
    observable filter(std::function<bool(const T&)> predicate) const
    {
        return with([predicate = std::move(predicate)](sink next, const std::shared_ptr<detail::subscription_state>&) {
            return sink([predicate, next = std::move(next)](const T& value) {
                if (predicate(value)) {
                    next(value);
                }
            });
        });
    }

    // Hands each value to the subscription's own serial worker of the scheduler.
    observable observe_on(scheduler where) const
    {
        return with([where = std::move(where)](sink next, const std::shared_ptr<detail::subscription_state>& state) {
            auto worker = where.create_worker();
            return sink([worker, next = std::move(next), weak = std::weak_ptr(state)](const T& value) {
                worker->post([next, weak, value] {
                    if (auto live = weak.lock()) {
                        detail::deliver(*live, [&] { next(value); });
                    }
                });
            });
        });
    }

    // Passes on, on the GUI thread, the last value of each burst once the period has gone by
    // without a further value.
    observable debounce(std::chrono::milliseconds period) const
    {
        return with([period](sink next, const std::shared_ptr<detail::subscription_state>& state) {
            struct latest_box {
                std::mutex mutex;
                std::optional<T> value;
            };
            auto latest = std::make_shared<latest_box>();
            auto timer = std::make_shared<detail::debouncer>(period, [latest, next = std::move(next), weak = std::weak_ptr(state)] {
                std::optional<T> value;
                {
                    std::lock_guard lock(latest->mutex);
                    value.swap(latest->value);
                }
                auto live = weak.lock();
                if (value && live) {
                    detail::deliver(*live, [&] { next(*value); });
                }
            });
            return sink([latest, timer](const T& value) {
                {
                    std::lock_guard lock(latest->mutex);
                    latest->value = value;
                }
                timer->kick();
            });
        });
    }

    // The observer sees the values pushed after this call. An observer that throws is
    // reported on standard error and keeps its subscription.
    subscription subscribe(sink on_next) const
    {
        auto state = std::make_shared<detail::subscription_state>();
        sink head = std::move(on_next);
        for (auto stage = stages_.rbegin(); stage != stages_.rend(); ++stage) {
            head = (*stage)(std::move(head), state);
        }
        const auto id = source_->attach(state, std::move(head));
        state->set_detach([weak = std::weak_ptr(source_), id] {
            if (auto source = weak.lock()) {
                source->detach(id);
            }
        });
        return subscription(state);
    }

private:
    using stage = std::function<sink(sink, const std::shared_ptr<detail::subscription_state>&)>;

    observable with(stage next) const
    {
        observable copy = *this;
        copy.stages_.push_back(std::move(next));
        return copy;
    }

    std::shared_ptr<detail::subject_core<T>> source_;
    std::vector<stage> stages_;
};

} // namespace rx
