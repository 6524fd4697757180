#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace rx {

namespace detail {

// The deliveries in flight of one subscription. Cutting waits them out, so an observer that
// captured a widget or a store member is never entered once its owner has cut it.
class subscription_state {
public:
    // False when the subscription is cut: the delivery must not run.
    bool enter();
    void leave() noexcept;

    // Detaches from the subject, then waits until no delivery runs on another thread. A cut
    // from inside the subscription's own observer does not wait for itself.
    void cut();
    bool is_cut() const;

    void set_detach(std::function<void()> detach);

private:
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    bool cut_ = false;
    int active_ = 0;
    std::function<void()> detach_;
};

// Observer code runs on threads of ours; an escaped exception would end the process.
void report_exception(std::exception_ptr error) noexcept;

template <typename F>
void deliver(subscription_state& state, F&& body) noexcept
{
    if (!state.enter()) {
        return;
    }
    try {
        body();
    } catch (...) {
        report_exception(std::current_exception());
    }
    state.leave();
}

} // namespace detail

// Handle of one subscription; copies share it. Letting it go does not cut the subscription.
class subscription {
public:
    subscription() = default;
    explicit subscription(std::shared_ptr<detail::subscription_state> state);

    // Once this returns the observer is not running on another thread and is never called
    // again; values still queued for it are dropped.
    void unsubscribe() const;
    bool is_subscribed() const;

private:
    std::shared_ptr<detail::subscription_state> state_;
};

} // namespace rx
