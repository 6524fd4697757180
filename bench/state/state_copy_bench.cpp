// What copying a processing state costs next to moving one 1080p frame.
//
// The film filter copies the state about 24 times per frame. No frame is processed here yet, so
// the yardstick is the cheapest thing a frame costs: one copy of a 1920x1080 RGBA half-float
// buffer in host memory, measured in the same run. Any real frame (upload, a dozen kernels,
// read-back) costs many of those, so the ratio printed at the end is an upper bound of the share
// the state copies take of a frame.

#include "state/state.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int copies_per_frame = 24;
constexpr std::size_t frame_halves = std::size_t{1920} * 1080 * 4;

// The state as the film filter receives it: defaults, with the three damage kinds the patch
// repository supplies (added here when the asset library is not linked in).
velgrane::State filter_state()
{
    velgrane::State state;
    if (state.film_damage.damage_types.empty()) {
        for (const char* id : {"dust", "hairs", "scratches"}) {
            velgrane::states::PatchState kind;
            kind.enabled = true;
            kind.id = id;
            kind.name = std::string(id) + " damage layer";
            state.film_damage.damage_types.push_back(kind);
        }
    }
    return state;
}

void state_copy(benchmark::State& loop)
{
    const velgrane::State source = filter_state();
    for (auto _ : loop) {
        velgrane::State copy(source);
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(state_copy);

void state_assign(benchmark::State& loop)
{
    const velgrane::State source = filter_state();
    velgrane::State target;
    for (auto _ : loop) {
        target = source;
        benchmark::DoNotOptimize(target);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(state_assign);

void frame_buffer_copy(benchmark::State& loop)
{
    const std::vector<std::uint16_t> source(frame_halves, 0x3c00);
    std::vector<std::uint16_t> target(frame_halves);
    for (auto _ : loop) {
        target = source;
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    loop.SetBytesProcessed(static_cast<std::int64_t>(loop.iterations() * frame_halves * 2));
}
BENCHMARK(frame_buffer_copy)->Unit(benchmark::kMicrosecond);

// Keeps every run's time per iteration so the ratios can be printed after the table.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                ns[run.benchmark_name()] = run.GetAdjustedRealTime()
                    * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond)
                    / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> ns;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& ns = reporter.ns;
    if (!ns.contains("state_copy") || !ns.contains("state_assign") || !ns.contains("frame_buffer_copy")) {
        return 0;
    }
    const double frame = ns.at("frame_buffer_copy");
    for (const char* name : {"state_copy", "state_assign"}) {
        const double per_frame = copies_per_frame * ns.at(name);
        std::printf("%s: %.0f ns per copy; %d per frame = %.2f us = %.4f %% of one 1080p "
                    "RGBA half-float buffer copy (%.0f us)\n",
            name, ns.at(name), copies_per_frame, per_frame / 1000.0, 100.0 * per_frame / frame,
            frame / 1000.0);
    }
    return 0;
}
