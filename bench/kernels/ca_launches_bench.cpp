// Chromatic-aberration reduction or the vignette of the default state, launch by launch on the
// device's own clock: each launch's device time in copy units of a plain 1920 x 1080 half-float
// copy timed on the same clock right before and after every run. Prints one row per launch of
// the median run, then per launch position the median over the runs.
//
// Options: --pass=ca_reduction|vignette (default ca_reduction), --runs=N (default 5),
// --size=WxH (default 1920x1080).

#include "bench/frame/opencl_timeline.h"
#include "bench/kernels/bench_picture.h"
#include "engine/benchmark_store.h"
#include "gpu/device_cache.h"
#include "gpu/kernel.h"
#include "gpu/texture_holder.h"
#include "kernels/ca_reduction.h"
#include "kernels/vignette.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace timeline = velgrane::bench::timeline;
using velgrane::TextureDesc;
using velgrane::TextureHolder;

const void* queue()
{
    static const void* q = velgrane::gpu_device_cache::instance().get_default_command_queue();
    if (!q) {
        throw std::runtime_error("no OpenCL device");
    }
    return q;
}

std::shared_ptr<TextureHolder> picture(std::uint64_t width, std::uint64_t height)
{
    return velgrane::bench::bench_picture(queue(), width, height);
}

double device_ms(const std::vector<timeline::Command>& commands)
{
    double total = 0.0;
    for (const auto& command : commands) {
        total += static_cast<double>(command.end - command.start) * 1e-6;
    }
    return total;
}

double copy_ms(velgrane::PassKernel& copy)
{
    timeline::start_recording();
    copy.process();
    return device_ms(timeline::stop_recording());
}

struct Run {
    double copy = 0.0;  // median of the copies around the run
    std::vector<timeline::Command> commands;
    double total() const { return device_ms(commands) / copy; }
};

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    std::string pass = "ca_reduction";
    std::uint64_t width = 1920;
    std::uint64_t height = 1080;
    for (int i = 1; i < argc; ++i) {
        unsigned long long w = 0;
        unsigned long long h = 0;
        if (std::sscanf(argv[i], "--runs=%d", &runs) == 1) {
            continue;
        }
        const std::string option = argv[i];
        if (option.rfind("--pass=", 0) == 0) {
            pass = option.substr(7);
            continue;
        }
        if (std::sscanf(argv[i], "--size=%llux%llu", &w, &h) == 2) {
            width = w;
            height = h;
            continue;
        }
        std::fprintf(stderr, "unknown option %s\n", argv[i]);
        return 2;
    }

    const auto unit_source = picture(1920, 1080);
    TextureDesc unit_desc = unit_source->get_desc();
    velgrane::PassKernel copy(queue(), unit_source, TextureHolder::Make(queue(), unit_desc), true);
    const auto source = picture(width, height);
    TextureDesc desc = source->get_desc();
    const auto destination = TextureHolder::Make(queue(), desc);
    const auto state = velgrane::benchmark::default_benchmark_state();
    std::shared_ptr<velgrane::Kernel> kernel;
    if (pass == "ca_reduction") {
        kernel = std::make_shared<velgrane::CAReductionKernel>(queue(), state, source, destination, true, std::string{});
    } else if (pass == "vignette") {
        kernel = std::make_shared<velgrane::VignetteKernel>(queue(), state, source, destination, true, std::string{});
    } else {
        std::fprintf(stderr, "unknown pass %s\n", pass.c_str());
        return 2;
    }
    copy.process();
    kernel->process();

    std::vector<Run> all;
    for (int r = 0; r < runs; ++r) {
        double copies[4] = {copy_ms(copy), copy_ms(copy), 0.0, 0.0};
        timeline::start_recording();
        kernel->process();
        Run run;
        run.commands = timeline::stop_recording();
        copies[2] = copy_ms(copy);
        copies[3] = copy_ms(copy);
        std::sort(std::begin(copies), std::end(copies));
        run.copy = 0.5 * (copies[1] + copies[2]);
        all.push_back(std::move(run));
    }
    std::vector<double> totals;
    for (const auto& run : all) {
        totals.push_back(run.total());
        std::printf("run: %.1f cu (copy %.2f ms, %zu launches)\n", run.total(), run.copy, run.commands.size());
    }
    std::sort(totals.begin(), totals.end());
    const double median = totals[totals.size() / 2];
    const Run& shown = *std::find_if(all.begin(), all.end(), [&](const Run& run) { return run.total() == median; });

    std::printf("\n%s %llux%llu: median %.2f cu of device time, copy %.2f ms\n\n", pass.c_str(),
        static_cast<unsigned long long>(width), static_cast<unsigned long long>(height), median, shown.copy);
    std::printf("%3s %-34s %12s %8s %12s\n", "#", "launch", "work items", "cu", "median cu");
    for (std::size_t index = 0; index < shown.commands.size(); ++index) {
        const auto& command = shown.commands[index];
        std::vector<double> at;
        for (const auto& run : all) {
            if (index < run.commands.size()) {
                const auto& other = run.commands[index];
                at.push_back(static_cast<double>(other.end - other.start) * 1e-6 / run.copy);
            }
        }
        std::sort(at.begin(), at.end());
        std::printf("%3zu %-34s %12llu %8.2f %12.2f\n", index, command.name.c_str(),
            static_cast<unsigned long long>(command.work_items),
            static_cast<double>(command.end - command.start) * 1e-6 / shown.copy, at[at.size() / 2]);
    }
    return 0;
}
