// The overscan pass of the default state on a later frame, launch by launch on the device's own
// clock: each launch's device time in copy units of a plain 1920 x 1080 half-float copy timed on
// the same clock right before and after every run, with the frame's wall time (host work
// included), the images and buffers it makes and the calls that block the host. Prints one row
// per launch of the median run, then the medians per kernel name over all runs.
//
// Options: --runs=N (default 15), --size=WxH (default 1920x1080).

#include "assets/gate_cache.h"
#include "assets/gate_repo.h"
#include "bench/frame/opencl_timeline.h"
#include "bench/kernels/bench_picture.h"
#include "engine/benchmark_store.h"
#include "gpu/device_cache.h"
#include "gpu/device_counters.h"
#include "gpu/kernel.h"
#include "gpu/texture_holder.h"
#include "kernels/overscan.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Whether the gate cache holds a split of every gate and perforation image of the state's format,
// so that no first-time split lands in a timed frame.
bool every_gate_split_cached(const velgrane::State& state)
{
    const auto& options = state.overscan;
    const auto format = velgrane::gate_repo::instance().get(velgrane::hash_id(options.id));
    if (!format) {
        return true;
    }
    const auto& cache = velgrane::impl::process_gates_cache();
    const auto gates = velgrane::impl::gates_cache::shape_layer(*format, options).images->size();
    const auto strips = velgrane::impl::gates_cache::perforation_layer(*format, options).images->size();
    return cache.gate_count() >= gates && cache.perforation_count() >= strips;
}

struct Run {
    double copy = 0.0;  // median of the copies around the run
    double wall = 0.0;  // the frame's process() to its completion, ms
    std::vector<timeline::Command> commands;
    double total() const { return device_ms(commands) / copy; }
};

} // namespace

int main(int argc, char** argv)
{
    int runs = 15;
    std::uint64_t width = 1920;
    std::uint64_t height = 1080;
    for (int i = 1; i < argc; ++i) {
        unsigned long long w = 0;
        unsigned long long h = 0;
        if (std::sscanf(argv[i], "--runs=%d", &runs) == 1) {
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

    const auto unit_source = velgrane::bench::bench_picture(queue(), 1920, 1080);
    TextureDesc unit_desc = unit_source->get_desc();
    velgrane::PassKernel copy(queue(), unit_source, TextureHolder::Make(queue(), unit_desc), true);
    const auto source = velgrane::bench::bench_picture(queue(), width, height);
    const auto destination = TextureHolder::Make(queue(), source->get_desc());
    TextureDesc tiny = unit_desc;
    tiny.width = 1;
    tiny.height = 1;
    velgrane::PassKernel finish(queue(), source, TextureHolder::Make(queue(), tiny), true);
    const velgrane::State state = velgrane::benchmark::default_benchmark_state();
    velgrane::OverscanKernel overscan(queue(), state, source, destination, false, std::string{});
    copy.process();
    for (int frame = 0; frame < 1000 && (frame < 3 || !every_gate_split_cached(state)); ++frame) {
        overscan.process();
    }
    finish.process();

    std::vector<Run> all;
    std::uint64_t blocking = 0;
    velgrane::device_counters::Snapshot made;
    for (int r = 0; r < runs; ++r) {
        double copies[4] = {copy_ms(copy), copy_ms(copy), 0.0, 0.0};
        Run run;
        const auto blocking_before = timeline::blocking_calls();
        velgrane::device_counters::set_enabled(true);
        const auto before = velgrane::device_counters::snapshot();
        timeline::start_recording();
        const auto start = std::chrono::steady_clock::now();
        overscan.process();
        const auto after = velgrane::device_counters::snapshot();
        velgrane::device_counters::set_enabled(false);
        blocking += timeline::blocking_calls() - blocking_before;
        finish.process();
        run.wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        run.commands = timeline::stop_recording();
        // The finishing copy of one texel is not the pass's.
        run.commands.pop_back();
        made.textures += after.textures - before.textures;
        made.buffers += after.buffers - before.buffers;
        copies[2] = copy_ms(copy);
        copies[3] = copy_ms(copy);
        std::sort(std::begin(copies), std::end(copies));
        run.copy = 0.5 * (copies[1] + copies[2]);
        all.push_back(std::move(run));
    }
    std::vector<double> totals;
    std::vector<double> walls;
    for (const auto& run : all) {
        totals.push_back(run.total());
        walls.push_back(run.wall / run.copy);
        std::printf("run: device %.2f cu, wall %.2f cu (copy %.2f ms, %zu launches)\n", run.total(),
            run.wall / run.copy, run.copy, run.commands.size());
    }
    const double middle = median(totals);
    const Run& shown = *std::find_if(all.begin(), all.end(), [&](const Run& run) { return run.total() == middle; });

    std::printf("\noverscan %llux%llu, later frame: median %.2f cu of device time, %.2f cu of wall time, copy %.2f ms\n",
        static_cast<unsigned long long>(width), static_cast<unsigned long long>(height), middle, median(walls),
        shown.copy);
    std::printf("per frame: %.2f images and %.2f buffers made, %.2f blocking calls (the finishing copy's not counted)\n\n",
        static_cast<double>(made.textures) / runs, static_cast<double>(made.buffers) / runs,
        static_cast<double>(blocking) / runs);
    std::printf("%3s %-34s %12s %8s\n", "#", "launch (median run)", "work items", "cu");
    int index = 0;
    for (const auto& command : shown.commands) {
        std::printf("%3d %-34s %12llu %8.2f\n", index++, command.name.c_str(),
            static_cast<unsigned long long>(command.work_items),
            static_cast<double>(command.end - command.start) * 1e-6 / shown.copy);
    }
    std::map<std::string, std::vector<double>> by_name;
    for (const auto& run : all) {
        std::map<std::string, double> sums;
        for (const auto& command : run.commands) {
            sums[command.name] += static_cast<double>(command.end - command.start) * 1e-6 / run.copy;
        }
        for (const auto& [name, cu] : sums) {
            by_name[name].push_back(cu);
        }
    }
    std::printf("\n%-34s %8s %8s %8s\n", "kernel", "median", "low", "high");
    for (const auto& [name, values] : by_name) {
        std::printf("%-34s %8.2f %8.2f %8.2f\n", name.c_str(), median(values),
            *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
    }
    return 0;
}
