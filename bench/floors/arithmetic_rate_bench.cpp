// The device's arithmetic rate, measured: chains of fused multiply-adds on PoCL, one work item
// per lane group, for the vector widths the film kernels use. The floors (pass_costs.h) divide
// their operation counts by clpeak's figures halved, because clpeak counts each multiply-add of
// its chains as two operations; this bench checks that against the device in the same run and
// shows what independent operations reach. After the table it prints, per kernel, lane
// multiply-adds per second, the same in clpeak's counting (two a multiply-add) and the rate the
// floors use. The launch_cost rows give what one launch costs whatever its work.

#include "bench/floors/pass_costs.h"
#include "gpu/device_cache.h"
#include "gpu/kernel.h"
#include "gpu/memory_holder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using velgrane::CommandEncoder;

constexpr const char* library = "bench/floors/arithmetic_rate.cl";
// Enough work items to keep every core busy for many work groups, launched as 16 rows (the
// launch rule makes blocks at least 16 rows high, so a single row would run sixteen times; the
// items a whole block adds return at once).
constexpr std::uint32_t rows = 16;
constexpr std::uint32_t items = 15 * 2048;

const void* queue()
{
    static const void* q = velgrane::gpu_device_cache::instance().get_default_command_queue();
    if (!q) {
        throw std::runtime_error("no OpenCL device");
    }
    return q;
}

struct Chain {
    const char* kernel;
    int width;              // lanes a work item computes at once
    std::uint32_t steps;    // loop trips
    int fma_per_step;       // fused multiply-adds a lane runs each trip
};

const std::vector<Chain>& chains()
{
    static const std::vector<Chain> all = {
        {"kernel_rate_chain_float", 1, 1024, 16},
        {"kernel_rate_chain_float4", 4, 1024, 16},
        {"kernel_rate_chain_float16", 16, 1024, 16},
        {"kernel_rate_chains8_float", 1, 1024, 64},
        {"kernel_rate_chains8_float16", 16, 1024, 64},
        {"kernel_rate_chain_fma_float", 1, 1024, 16},
        {"kernel_rate_chain_fma_float4", 4, 1024, 16},
        {"kernel_rate_chain_fma_float16", 16, 1024, 16},
        {"kernel_rate_chains8_fma_float16", 16, 1024, 64},
    };
    return all;
}

std::map<std::string, double>& lane_fma_per_second()
{
    static std::map<std::string, double> rates;
    return rates;
}

void chain_rate(benchmark::State& state, const Chain& chain)
{
    auto out = velgrane::MemoryHolder::Make(queue(), nullptr, items * sizeof(float), 1);
    velgrane::Kernel kernel(queue(), chain.kernel, {}, {}, true, library);
    kernel.set_setup_callback([&](CommandEncoder& encoder) {
        encoder.set(out, 0);
        encoder.set(items, 1);
        encoder.set(0.999f, 2);
        encoder.set(0.001f, 3);
        encoder.set(chain.steps, 4);
        return CommandEncoder::Size{items / rows, rows, 1};
    });
    kernel.process();
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        kernel.process();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(t);
        seconds.push_back(t);
    }
    std::sort(seconds.begin(), seconds.end());
    const double lanes_fma = double(items) * chain.width * chain.steps * chain.fma_per_step;
    const double rate = lanes_fma / seconds[seconds.size() / 2];
    lane_fma_per_second()[chain.kernel] = rate;
    state.counters["lane_fma_per_s"] = rate;
}

// What a launch costs whatever its work: 100 launches of items that do no arithmetic, then one
// that waits. Narrow: one work item; wide: the chains' launch (every core's threads woken). With
// waits, each launch also waits for its completion, as the benches' launches do.
void launch_cost(benchmark::State& state)
{
    const bool wait = state.range(0) != 0;
    const bool wide = state.range(1) != 0;
    auto out = velgrane::MemoryHolder::Make(queue(), nullptr, items * sizeof(float), 1);
    const auto arguments = [&](bool all) {
        return [&, all](CommandEncoder& encoder) {
            encoder.set(out, 0);
            encoder.set(all ? items : std::uint32_t{1}, 1);
            encoder.set(0.999f, 2);
            encoder.set(0.001f, 3);
            encoder.set(std::uint32_t{0}, 4);
            return all ? CommandEncoder::Size{items / rows, rows, 1} : CommandEncoder::Size{1, 1, 1};
        };
    };
    velgrane::Kernel kernel(queue(), "kernel_rate_chain_float", {}, {}, wait, library);
    kernel.set_setup_callback(arguments(wide));
    velgrane::Kernel finish(queue(), "kernel_rate_chain_float", {}, {}, true, library);
    finish.set_setup_callback(arguments(false));
    finish.process();
    constexpr int launches = 100;
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < launches; ++i) {
            kernel.process();
        }
        finish.process();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    state.counters["us_per_launch"] = seconds[seconds.size() / 2] / launches * 1e6;
}
BENCHMARK(launch_cost)
    ->ArgNames({"wait", "wide"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    for (const Chain& chain : chains()) {
        benchmark::RegisterBenchmark(chain.kernel, chain_rate, chain)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(9);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nGiga lane multiply-adds per second (median run), in clpeak's counting (two a\n"
                "multiply-add), and the operation rate the floors use:\n");
    std::printf("%-32s %10s %10s %10s\n", "kernel", "G fma/s", "clpeak", "floors");
    for (const Chain& chain : chains()) {
        const auto found = lane_fma_per_second().find(chain.kernel);
        if (found == lane_fma_per_second().end()) {
            continue;
        }
        std::printf("%-32s %10.1f %10.1f %10.1f\n", chain.kernel, found->second * 1e-9, 2 * found->second * 1e-9,
            velgrane::bench::ops_per_second(chain.width) * 1e-9);
    }
    return 0;
}
