/*
 * Keeps the process to one UI run loop at a time, registered in an atomic pointer by its
 * constructor and cleared by its destructor.
 */
#include "ui/ui_run_loop.h"

#include <atomic>
#include <stdexcept>

namespace velgrane::benchmark {

namespace {

std::atomic<UiRunLoop*> current{nullptr};

} // namespace

UiRunLoop::UiRunLoop() : anchor_(this)
{
    UiRunLoop* expected = nullptr;
    if (!current.compare_exchange_strong(expected, this)) {
        // A throwing constructor runs no destructor, so the first loop stays registered.
        throw std::logic_error("a UI run loop exists already");
    }
}

UiRunLoop::~UiRunLoop()
{
    current.store(nullptr);
}

rx::scheduler UiRunLoop::coordination() const
{
    return rx::gui(anchor_);
}

UiRunLoop& ui_run_loop()
{
    UiRunLoop* loop = current.load();
    if (loop == nullptr) {
        throw std::logic_error("the UI run loop is used without an application object");
    }
    return *loop;
}

} // namespace velgrane::benchmark
