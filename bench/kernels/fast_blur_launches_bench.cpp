// The fast blur in one launch against its two axis launches (the path an in-place blur takes),
// alternated in one run on the device clock, in copy units of a plain 1920 x 1080 half-float
// copy: the radii of the bloom's blurs at the mixer's working sizes. Prints per radius the
// medians of both and their ratio.
//
// Options: --runs=N (default 5), --size=WxH (default 1920x1080).

#include "bench/kernels/bench_picture.h"
#include "bench/kernels/launch_runs.h"
#include "engine/benchmark_store.h"
#include "gpu/fast_blur.h"
#include "gpu/texture_holder.h"

#include <cstdio>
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
    struct Case {
        const char* name;
        float radius;
        std::uint64_t shrink;  // of the frame
    };
    // The edge detector's blurs and the emitter's at default details, the diffusion (which blurs
    // a shrunk copy).
    const float diffusion = velgrane::states::get_bloom_diffusion_extent(
        velgrane::benchmark::default_benchmark_state().bloom_options);
    const Case cases[] = {{"edges pre-blur", 8.5f, 1}, {"emitter", 8.4f, 1}, {"edges post-blur", 5.0f, 1},
        {"diffusion", diffusion, 1}};
    std::printf("%-18s %7s %12s %12s %8s\n", "blur", "radius", "one launch", "two launches", "ratio");
    for (const Case& c : cases) {
        const auto source = bench::bench_picture(queue, options.width / c.shrink, options.height / c.shrink);
        const auto destination = velgrane::TextureHolder::Make(queue, source->get_desc());
        const auto in_place = velgrane::TextureHolder::Make(queue, source->get_desc());
        velgrane::FastBlur one(queue, source, destination, c.radius, true);
        velgrane::FastBlur two(queue, in_place, in_place, c.radius, true);
        one.process();
        two.process();
        std::vector<double> fused;
        std::vector<double> axes;
        for (int r = 0; r < options.runs; ++r) {
            fused.push_back(unit.time([&](bench::LaunchRun& run) { run.commands = bench::record_process(one); }).total());
            axes.push_back(unit.time([&](bench::LaunchRun& run) { run.commands = bench::record_process(two); }).total());
        }
        const double a = bench::median(fused);
        const double b = bench::median(axes);
        std::printf("%-18s %7.1f %9.2f cu %9.2f cu %8.2f\n", c.name, c.radius, a, b, a / b);
    }
    return 0;
}
