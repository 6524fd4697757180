// Chromatic-aberration reduction or the vignette of the default state, launch by launch on the
// device's own clock: each launch's device time in copy units of a plain 1920 x 1080 half-float
// copy timed on the same clock right before and after every run. Prints one row per launch of
// the median run with, per launch position, the median over the runs.
//
// Options: --pass=ca_reduction|vignette (default ca_reduction), --runs=N (default 5),
// --size=WxH (default 1920x1080).

#include "bench/kernels/bench_picture.h"
#include "bench/kernels/launch_runs.h"
#include "engine/benchmark_store.h"
#include "gpu/texture_holder.h"
#include "kernels/ca_reduction.h"
#include "kernels/vignette.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    namespace bench = velgrane::bench;
    bench::LaunchOptions options;
    options.pass = "ca_reduction";
    if (!bench::parse_launch_options(argc, argv, true, options)) {
        return 2;
    }
    const void* queue = bench::launch_queue();
    bench::CopyUnit unit;
    const auto source = bench::bench_picture(queue, options.width, options.height);
    const auto destination = velgrane::TextureHolder::Make(queue, source->get_desc());
    const auto state = velgrane::benchmark::default_benchmark_state();
    std::shared_ptr<velgrane::Kernel> kernel;
    if (options.pass == "ca_reduction") {
        kernel = std::make_shared<velgrane::CAReductionKernel>(queue, state, source, destination, true, std::string{});
    } else if (options.pass == "vignette") {
        kernel = std::make_shared<velgrane::VignetteKernel>(queue, state, source, destination, true, std::string{});
    } else {
        std::fprintf(stderr, "unknown pass %s\n", options.pass.c_str());
        return 2;
    }
    kernel->process();

    std::vector<bench::LaunchRun> runs;
    for (int r = 0; r < options.runs; ++r) {
        runs.push_back(unit.time([&](bench::LaunchRun& run) { run.commands = bench::record_process(*kernel); }));
    }
    const auto& shown = bench::median_run(runs);
    std::printf("\n%s %llux%llu: median %.2f cu of device time, copy %.2f ms\n\n", options.pass.c_str(),
        static_cast<unsigned long long>(options.width), static_cast<unsigned long long>(options.height),
        shown.total(), shown.copy);
    bench::print_launches(shown, runs);
    return 0;
}
