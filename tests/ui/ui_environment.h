#pragma once

// Every ui suite runs under one Application of its own process (each case is its own process
// under CTest), made before the first case and destroyed after the last.

#include "engine/benchmark_store.h"
#include "ui/application.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace ui_test {

using namespace std::chrono_literals;

// Set once a case has started the store's handlers.
inline bool store_running = false;

class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<Application>(argc_, argv_, "Velgrane Benchmark OpenCL", ""); }
    void TearDown() override
    {
        // The program's order: the store ends its run and the reactive layer, then the window's
        // application object goes.
        if (store_running) {
            velgrane::benchmark::state::instance().shutdown();
        }
        app_.reset();
    }

private:
    int argc_ = 1;
    char name_[12] = "ui_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<Application> app_;
};

// Runs the event loop until the condition holds or the time is up.
template <typename Condition>
bool pump_until(Condition done, std::chrono::milliseconds timeout = 5s)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline void pump_for(std::chrono::milliseconds period)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < period.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

} // namespace ui_test
