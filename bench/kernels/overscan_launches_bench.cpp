// The overscan pass of the default state on a later frame, launch by launch on the device's own
// clock: each launch's device time in copy units of a plain 1920 x 1080 half-float copy timed on
// the same clock right before and after every run, with the frame's wall time (host work
// included), the images and buffers it makes and the calls that block the host, the host time of
// process() and the device's idle time within the frame. Prints one row per launch of the median
// run, then the medians per kernel name over all runs, then the frame by wall clock against a
// waiting copy as the film passes bench times it, so the two measures meet in one window.
//
// Options: --runs=N (default 15), --size=WxH (default 1920x1080), --waiting (the pass made with
// its wait flag set, as the film passes bench makes it).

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
    bool waiting = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) == "--waiting") {
            waiting = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (!bench::parse_launch_options(static_cast<int>(args.size()), args.data(), false, options)) {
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
    velgrane::OverscanKernel overscan(queue, state, source, destination, waiting, std::string{});
    for (int frame = 0; frame < 1000 && (frame < 3 || !bench::every_gate_split_cached(state)); ++frame) {
        overscan.process();
    }
    finish.process();

    std::vector<bench::LaunchRun> all;
    std::vector<double> enqueues;
    std::vector<double> idles;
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
            const auto enqueued = std::chrono::steady_clock::now();
            const auto after = velgrane::device_counters::snapshot();
            velgrane::device_counters::set_enabled(false);
            blocking += timeline::blocking_calls() - blocking_before;
            finish.process();
            run.wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            run.commands = timeline::stop_recording();
            enqueues.push_back(std::chrono::duration<double, std::milli>(enqueued - start).count());
            // Device idle between the first launch's start and the finishing copy's end.
            double busy = 0.0;
            for (const auto& command : run.commands) {
                busy += bench::command_ms(command);
            }
            idles.push_back(static_cast<double>(run.commands.back().end - run.commands.front().start) / 1e6 - busy);
            // The finishing copy of one texel is not the pass's.
            run.commands.pop_back();
            made.textures += after.textures - before.textures;
            made.buffers += after.buffers - before.buffers;
        }));
    }
    std::vector<double> walls;
    for (std::size_t r = 0; r < all.size(); ++r) {
        walls.push_back(all[r].wall / all[r].copy);
        enqueues[r] /= all[r].copy;
        idles[r] /= all[r].copy;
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
    std::printf("host time of process(): median %.2f cu; device idle between the first launch and the finishing "
                "copy's end: median %.2f cu\n\n",
        bench::median(enqueues), bench::median(idles));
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

    // The frame as the film passes bench times it, in the same window: wall time of the pass and
    // the finishing copy over the wall time of a waiting copy run right after it.
    velgrane::PassKernel copy(queue, source, velgrane::TextureHolder::Make(queue, source->get_desc()), true);
    std::vector<double> ratios;
    std::vector<double> copy_walls;
    for (int r = 0; r < runs * 4; ++r) {
        const auto start = std::chrono::steady_clock::now();
        overscan.process();
        finish.process();
        const auto middle = std::chrono::steady_clock::now();
        copy.process();
        const auto end = std::chrono::steady_clock::now();
        ratios.push_back(std::chrono::duration<double>(middle - start).count()
            / std::chrono::duration<double>(end - middle).count());
        copy_walls.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
    }
    std::printf("\nby wall clock against a waiting copy: median %.2f cu (copy %.2f ms by wall clock)\n",
        bench::median(ratios), bench::median(copy_walls));
    return 0;
}
