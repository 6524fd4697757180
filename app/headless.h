#pragma once

#include "app/basic_semaphore.h"
#include "app/output_lines.h"
#include "engine/settings.h"
#include "rx/subscription.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace velgrane {

namespace benchmark {
class state;
}

namespace app {

// Exit codes of a headless run.
enum HeadlessExit : int {
    result_written = 0,
    run_failed = 1,
    usage_error = 2,
    wait_timed_out = 3,
};

// The headless run plays the interface: it prints progress and errors, asks for the benchmark
// once the container and the service are ready, hands the output path over when the run is
// done and wakes the entry when the result file is written or the run has failed.
class HeadlessRun {
public:
    HeadlessRun(benchmark::state& store, ProgramSettings settings, OutputLines& lines);
    // Cuts the observers; afterwards none of them runs.
    ~HeadlessRun();
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;

    // Waits for the outcome: 0 when the result file was written and every resolution measured;
    // 1 when an error ended the run, or the written file records a failed resolution or none;
    // 3 when the time ran out.
    int wait(std::chrono::seconds timeout);

private:
    friend void cl_run(HeadlessRun& run);

    void subscribe();
    void settle(int code);

    benchmark::state& store_;
    const ProgramSettings settings_;
    OutputLines& lines_;
    basic_semaphore<std::mutex, std::condition_variable, std::thread> semaphore_{0};
    std::atomic<int> outcome_{-1};
    std::vector<rx::subscription> subscriptions_;
};

// Subscribes the observers, all before anything is pushed, then pushes the container.
void cl_run(HeadlessRun& run);

} // namespace app
} // namespace velgrane
