// The overscan pass of the default state on a later frame, launch by launch on the device's own
// clock: each launch's device time in copy units of a plain 1920 x 1080 half-float copy timed on
// the same clock right before and after every run, with the frame's wall time (host work
// included), the images and buffers it makes and the calls that block the host. Prints one row
// per launch of the median run, then the medians per kernel name over all runs.
//
// Options: --runs=N (default 15), --size=WxH (default 1920x1080).

#include "bench/kernels/bench_picture.h"
#include "bench/kernels/gate_splits.h"
#include "bench/kernels/launch_runs.h"
#include "engine/benchmark_store.h"
#include "gpu/device_counters.h"
#include "gpu/kernel.h"
#include "gpu/texture_holder.h"
#include "kernels/overscan.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench = velgrane::bench;
namespace timeline = velgrane::bench::timeline;

int main(int argc, char** argv)
{
    bench::LaunchOptions options;
    options.runs = 15;
    if (!bench::parse_launch_options(argc, argv, false, options)) {
        return 2;
    }
    const int runs = options.runs;
    const void* queue = bench::launch_queue();
    bench::CopyUnit unit;
    const auto source = bench::bench_picture(queue, options.width, options.height);
    const auto destination = velgrane::TextureHolder::Make(queue, source->get_desc());
    velgrane::TextureDesc tiny = source->get_desc();
    tiny.width = 1;
    tiny.height = 1;
    velgrane::PassKernel finish(queue, source, velgrane::TextureHolder::Make(queue, tiny), true);
    const velgrane::State state = velgrane::benchmark::default_benchmark_state();
    velgrane::OverscanKernel overscan(queue, state, source, destination, false, std::string{});
    for (int frame = 0; frame < 1000 && (frame < 3 || !bench::every_gate_split_cached(state)); ++frame) {
        overscan.process();
    }
    finish.process();

    std::vector<bench::LaunchRun> all;
    std::uint64_t blocking = 0;
    velgrane::device_counters::Snapshot made;
    for (int r = 0; r < runs; ++r) {
        all.push_back(unit.time([&](bench::LaunchRun& run) {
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
        }));
    }
    std::vector<double> walls;
    for (const auto& run : all) {
        walls.push_back(run.wall / run.copy);
    }
    const auto& shown = bench::median_run(all);
    const double middle = shown.total();
    const double median_wall = bench::median(walls);
    std::printf("\noverscan %llux%llu, later frame: median %.2f cu of device time, %.2f cu of wall time, copy %.2f ms\n",
        static_cast<unsigned long long>(options.width), static_cast<unsigned long long>(options.height), middle, median_wall,
        shown.copy);
    std::printf("per frame: %.2f images and %.2f buffers made, %.2f blocking calls (the finishing copy's not counted)\n\n",
        static_cast<double>(made.textures) / runs, static_cast<double>(made.buffers) / runs,
        static_cast<double>(blocking) / runs);
    bench::print_launches(shown, all);
    std::map<std::string, std::vector<double>> by_name;
    for (const auto& run : all) {
        std::map<std::string, double> sums;
        for (const auto& command : run.commands) {
            sums[command.name] += bench::command_ms(command) / run.copy;
        }
        for (const auto& [name, cu] : sums) {
            by_name[name].push_back(cu);
        }
    }
    std::printf("\n%-34s %8s %8s %8s\n", "kernel", "median", "low", "high");
    for (const auto& [name, values] : by_name) {
        std::printf("%-34s %8.2f %8.2f %8.2f\n", name.c_str(), bench::median(values),
            *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
    }
    return 0;
}
