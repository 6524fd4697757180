/*
 * Keeps count of the deliveries running for a subscription, so that cutting it can wait for them.
 * deliver calls enter, runs the observer and calls leave; enter refuses once the cut flag is set.
 * The flag and the count share one mutex, so a delivery is either counted before the cut or turned
 * away.
 */
#include "rx/subscription.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace rx {
namespace detail {

namespace {

// Deliveries entered on this thread, innermost last: a cut from inside one of them must not
// wait for the caller's own frame.
thread_local std::vector<const subscription_state*> entered_here;

// The result can exceed 1: an observer that pushes into its own subject is entered again on the
// same thread.
int own_deliveries(const subscription_state* state)
{
    return static_cast<int>(std::count(entered_here.begin(), entered_here.end(), state));
}

} // namespace

bool subscription_state::enter()
{
    {
        std::lock_guard lock(mutex_);
        if (cut_) {
            return false;
        }
        ++active_;
    }
    entered_here.push_back(this);
    return true;
}

void subscription_state::leave() noexcept
{
    // Searches from the back to remove the innermost entry. For A, B, A, leaving A finds the last
    // one; next(it).base() turns the reverse iterator into a forward one at that same element.
    auto it = std::find(entered_here.rbegin(), entered_here.rend(), this);
    if (it != entered_here.rend()) {
        entered_here.erase(std::next(it).base());
    }
    std::lock_guard lock(mutex_);
    --active_;
    // Only cut waits on idle_, so an uncut subscription needs no wake-up.
    if (cut_) {
        idle_.notify_all();
    }
}

void subscription_state::cut()
{
    std::function<void()> detach;
    {
        std::lock_guard lock(mutex_);
        cut_ = true;
        // Swapping takes the callback out, so it runs at most once, and it is called without
        // mutex_ held. A second cut finds it empty but still waits below.
        detach.swap(detach_);
    }
    if (detach) {
        detach();
    }
    const int own = own_deliveries(this);
    std::unique_lock lock(mutex_);
    // The caller's own frames can't end while it waits here, so they are left out. With three
    // active and one of them its own, the wait ends at active_ 1.
    idle_.wait(lock, [&] { return active_ <= own; });
}

bool subscription_state::is_cut() const
{
    std::lock_guard lock(mutex_);
    return cut_;
}

void subscription_state::set_detach(std::function<void()> detach)
{
    std::lock_guard lock(mutex_);
    detach_ = std::move(detach);
}

void report_exception(std::exception_ptr error) noexcept
{
    std::string text = "unknown exception";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
    }
    // Building the line can throw, and an exception leaving this noexcept function would end the
    // process.
    try {
        // One insertion, so the line stays whole beside other writers.
        std::cerr << ("rx: observer failed: " + text + "\n") << std::flush;
    } catch (...) {
    }
}

} // namespace detail

subscription::subscription(std::shared_ptr<detail::subscription_state> state)
    : state_(std::move(state))
{
}

void subscription::unsubscribe() const
{
    // A default-constructed handle has no state; unsubscribing it does nothing.
    if (state_) {
        state_->cut();
    }
}

bool subscription::is_subscribed() const
{
    return state_ && !state_->is_cut();
}

} // namespace rx
