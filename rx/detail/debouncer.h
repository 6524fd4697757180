#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace rx::detail {

// A quiet-period timer on the GUI thread: every kick restarts the period, and when it runs
// out without a further kick the callback runs once on the GUI thread.
class debouncer {
public:
    debouncer(std::chrono::milliseconds period, std::function<void()> fire);
    ~debouncer();
    debouncer(const debouncer&) = delete;
    debouncer& operator=(const debouncer&) = delete;

    // From any thread.
    void kick();

private:
    struct timer_box;
    std::shared_ptr<timer_box> box_;
};

} // namespace rx::detail
