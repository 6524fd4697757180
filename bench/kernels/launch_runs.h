// What the launch-by-launch benches share: options, the plain copy that sets the unit, runs of a
// pass recorded on the device clock between copies, and the table of a run's launches.
#pragma once

#include "bench/frame/opencl_timeline.h"
#include "gpu/kernel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velgrane::bench {

struct LaunchOptions {
    int runs = 5;
    std::uint64_t width = 1920;
    std::uint64_t height = 1080;
    std::string pass;  // --pass=NAME, for a bench that times more than one pass
};

// Reads --runs=N, --size=WxH and, where the bench takes one, --pass=NAME into `options`; false,
// said on stderr, for anything else.
bool parse_launch_options(int argc, char** argv, bool takes_pass, LaunchOptions& options);

const void* launch_queue();

double command_ms(const timeline::Command& command);
double device_ms(const std::vector<timeline::Command>& commands);
double median(std::vector<double> values);

struct LaunchRun {
    double copy = 0.0;  // ms, the median of the copies around the run
    double wall = 0.0;  // ms, host time of the run where the bench measures it
    std::vector<timeline::Command> commands;
    double total() const { return device_ms(commands) / copy; }
};

// A plain 1920 x 1080 half-float copy on the device clock.
class CopyUnit {
public:
    CopyUnit();
    // Two copies before and two after what `record` enqueues and records; the unit is the middle
    // two of the four, so one copy caught by a burst of load does not set it.
    LaunchRun time(const std::function<void(LaunchRun&)>& record);

private:
    double copy_ms();
    std::unique_ptr<PassKernel> copy_;
};

// What the kernel's process() enqueues.
std::vector<timeline::Command> record_process(Kernel& kernel);

// Prints a line per run and returns the run whose device total is the median.
const LaunchRun& median_run(const std::vector<LaunchRun>& runs);

// A row per launch of `shown`, with the median over `runs` of the launch at that position.
void print_launches(const LaunchRun& shown, const std::vector<LaunchRun>& runs);

} // namespace velgrane::bench
