// The halation and bloom mixer of the default state, launch by launch on the device's own
// clock: each launch's device time in copy units of a plain 1920 x 1080 half-float copy timed
// on the same clock right before and after every run, so the largest launches stand out on a
// noisy machine. Prints one row per launch of the median run, then the sums per kernel name.
//
// Options: --runs=N (default 5), --size=WxH (default 1920x1080).

#include "bench/kernels/bench_picture.h"
#include "bench/kernels/launch_runs.h"
#include "engine/benchmark_store.h"
#include "gpu/texture_holder.h"
#include "kernels/halation_bloom_mixer.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    namespace bench = velgrane::bench;
    bench::LaunchOptions options;
    if (!bench::parse_launch_options(argc, argv, false, options)) {
        return 2;
    }
    const void* queue = bench::launch_queue();
    bench::CopyUnit unit;
    const auto source = bench::bench_picture(queue, options.width, options.height);
    const auto destination = velgrane::TextureHolder::Make(queue, source->get_desc());
    velgrane::HalationBloomMixer mixer(
        queue, velgrane::benchmark::default_benchmark_state(), source, destination, true, std::string{});
    mixer.process();

    std::vector<bench::LaunchRun> runs;
    for (int r = 0; r < options.runs; ++r) {
        runs.push_back(unit.time([&](bench::LaunchRun& run) { run.commands = bench::record_process(mixer); }));
    }
    const auto& shown = bench::median_run(runs);
    std::printf("\nmixer %llux%llu: median %.1f cu of device time, copy %.2f ms\n\n",
        static_cast<unsigned long long>(options.width), static_cast<unsigned long long>(options.height),
        shown.total(), shown.copy);
    bench::print_launches(shown, runs);

    std::map<std::string, std::pair<int, double>> by_name;
    for (const auto& command : shown.commands) {
        auto& entry = by_name[command.name];
        ++entry.first;
        entry.second += bench::command_ms(command) / shown.copy;
    }
    std::vector<std::pair<std::string, std::pair<int, double>>> sorted(by_name.begin(), by_name.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second.second > b.second.second; });
    std::printf("\n%-38s %8s %8s\n", "kernel", "launches", "cu");
    for (const auto& [name, entry] : sorted) {
        std::printf("%-38s %8d %8.2f\n", name.c_str(), entry.first, entry.second);
    }
    return 0;
}
