/*
 * Expresses device time in copy units: the durations of a run's launches are summed and divided by
 * the time of a plain copy measured around that run, so runs made under different load stay
 * comparable. CopyUnit::time fills one LaunchRun through the caller's callback, median_run picks
 * the representative run, and print_launches sets its launches against those of the other runs.
 * Copies and kernels are both recorded through record_process.
 */
#include "bench/kernels/launch_runs.h"

#include "bench/kernels/bench_picture.h"
#include "gpu/device_cache.h"
#include "gpu/texture_holder.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace velgrane::bench {

bool parse_launch_options(int argc, char** argv, bool takes_pass, LaunchOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        unsigned long long w = 0;
        unsigned long long h = 0;
        if (std::sscanf(argv[i], "--runs=%d", &options.runs) == 1 && options.runs > 0) {
            continue;
        }
        // Both numbers must convert: --size=1280x720 is taken, while --size=1280 yields one value
        // and ends as an unknown option.
        if (std::sscanf(argv[i], "--size=%llux%llu", &w, &h) == 2 && w > 0 && h > 0) {
            options.width = w;
            options.height = h;
            continue;
        }
        if (takes_pass && option.rfind("--pass=", 0) == 0) {
            options.pass = option.substr(7);
            continue;
        }
        std::fprintf(stderr, "unknown option %s\n", argv[i]);
        return false;
    }
    return true;
}

const void* launch_queue()
{
    // Looked up once; a null result is kept too, so later calls throw again.
    static const void* q = gpu_device_cache::instance().get_default_command_queue();
    if (!q) {
        throw std::runtime_error("no OpenCL device");
    }
    return q;
}

double command_ms(const timeline::Command& command)
{
    // Timestamps are in nanoseconds: a difference of 2500000 gives 2.5 ms.
    return static_cast<double>(command.end - command.start) * 1e-6;
}

double device_ms(const std::vector<timeline::Command>& commands)
{
    // Sums durations only, so idle gaps between commands do not count.
    double total = 0.0;
    for (const auto& command : commands) {
        total += command_ms(command);
    }
    return total;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // An even count takes the upper middle, not an average, so the result is always one of the
    // values; median_run relies on that.
    return values.empty() ? 0.0 : values[values.size() / 2];
}

CopyUnit::CopyUnit()
{
    const auto source = bench_picture(launch_queue(), 1920, 1080);
    TextureDesc desc = source->get_desc();
    copy_ = std::make_unique<PassKernel>(launch_queue(), source, TextureHolder::Make(launch_queue(), desc), true);
    // One unrecorded run first, so that first-use costs stay out of the timed copies.
    copy_->process();
}

double CopyUnit::copy_ms()
{
    return device_ms(record_process(*copy_));
}

LaunchRun CopyUnit::time(const std::function<void(LaunchRun&)>& record)
{
    double copies[4] = {copy_ms(), copy_ms(), 0.0, 0.0};
    LaunchRun run;
    record(run);
    copies[2] = copy_ms();
    copies[3] = copy_ms();
    std::sort(std::begin(copies), std::end(copies));
    // Sorted copies of 1.0, 1.1, 1.2 and 5.0 ms give 1.15 ms. The unit is set only after the
    // callback, which therefore cannot use run.total() yet.
    run.copy = 0.5 * (copies[1] + copies[2]);
    return run;
}

std::vector<timeline::Command> record_process(Kernel& kernel)
{
    timeline::start_recording();
    kernel.process();
    return timeline::stop_recording();
}

const LaunchRun& median_run(const std::vector<LaunchRun>& runs)
{
    std::vector<double> totals;
    for (const auto& run : runs) {
        totals.push_back(run.total());
        if (run.wall > 0.0) {
            std::printf("run: device %.2f cu, wall %.2f cu (copy %.2f ms, %zu launches)\n", run.total(),
                run.wall / run.copy, run.copy, run.commands.size());
        } else {
            std::printf("run: %.2f cu (copy %.2f ms, %zu launches)\n", run.total(), run.copy, run.commands.size());
        }
    }
    const double middle = median(totals);
    // Exact comparison works because the median is one of these totals. The runs must not be
    // empty, and the returned reference lives only as long as the vector.
    return *std::find_if(runs.begin(), runs.end(), [&](const LaunchRun& run) { return run.total() == middle; });
}

void print_launches(const LaunchRun& shown, const std::vector<LaunchRun>& runs)
{
    std::printf("%3s %-38s %12s %8s %10s\n", "#", "launch (median run)", "work items", "cu", "median cu");
    for (std::size_t index = 0; index < shown.commands.size(); ++index) {
        const auto& command = shown.commands[index];
        std::vector<double> at;
        for (const auto& run : runs) {
            // A run with fewer launches is left out at this position; the others are scaled by
            // their own copy.
            if (index < run.commands.size()) {
                at.push_back(command_ms(run.commands[index]) / run.copy);
            }
        }
        std::printf("%3zu %-38s %12llu %8.2f %10.2f\n", index, command.name.c_str(),
            static_cast<unsigned long long>(command.work_items), command_ms(command) / shown.copy, median(at));
    }
}

} // namespace velgrane::bench
