// The film grain generator on the default canvas, before and after its optimisation, and the
// whole film grain pass at 1920 x 1080, in copy units: each time over one plain 1920 x 1080
// half-float copy pass (kernel_velgrane_pass) timed in the same run. Every launch waits for
// completion, so each iteration is timed to its end.
//
// "before" is the generator as the formulas read (bench/grain/grain_reference.cl: scalar, the
// exact sine, eight corners per noise, a rotation per channel); "after" is the library's
// kernel_film_grain_generator (sixteen texels of a row as the lanes of one vector, the seed and
// the rotation included, the permutation values shared by the noises of one timer, the fast
// sine, the corners of weight 0 skipped). After the table the program prints copy
// units, noise texels per second, the floor of each form and the error of native_sin.

#include "bench/floors/pass_costs.h"
#include "bench/grain/grain_generator_cost.h"
#include "gpu/device_cache.h"
#include "gpu/kernel.h"
#include "gpu/memory_holder.h"
#include "gpu/optical_resolution.h"
#include "gpu/texture_holder.h"
#include "gpu/texture_pool.h"
#include "kernels/film_grain.h"
#include "state/state.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using velgrane::CommandEncoder;
using velgrane::TextureDesc;
using velgrane::TextureHolder;

constexpr std::uint64_t frame_width = 1920;
constexpr std::uint64_t frame_height = 1080;
// The default canvas 5200 x 3100 over a 1920 x 1080 frame: f = 3100 / 1080.
constexpr std::uint64_t canvas_width = 5511;
constexpr std::uint64_t canvas_height = 3100;
constexpr const char* reference_library = "bench/grain/grain_reference.cl";

const void* queue()
{
    static const void* q = velgrane::gpu_device_cache::instance().get_default_command_queue();
    if (!q) {
        throw std::runtime_error("no OpenCL device");
    }
    return q;
}

std::shared_ptr<TextureHolder> half_texture(std::uint64_t width, std::uint64_t height, bool filled)
{
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.pixel_format = TextureDesc::rgba16float;
    if (!filled) {
        return TextureHolder::Make(queue(), desc);
    }
    // A soft ramp with a checker, in half floats.
    std::vector<std::uint16_t> halves(width * height * 4);
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t x = 0; x < width; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(width);
            const float v = static_cast<float>(y) / static_cast<float>(height);
            const float grid = ((x / 16 + y / 16) % 2 == 0) ? 0.1f : 0.0f;
            const float rgba[4] = {0.2f + 0.6f * u + grid, 0.2f + 0.6f * v, 0.5f - grid, 1.0f};
            for (int c = 0; c < 4; ++c) {
                const _Float16 h = static_cast<_Float16>(rgba[c]);
                std::memcpy(&halves[(y * width + x) * 4 + c], &h, sizeof(h));
            }
        }
    }
    return TextureHolder::Make(queue(), desc, halves.data());
}

const std::shared_ptr<TextureHolder>& frame()
{
    static const auto texture = half_texture(frame_width, frame_height, true);
    return texture;
}

// The machine is shared, so its load drifts between benchmarks: every iteration times the pass
// between copy passes and keeps its own ratio, and the copy-unit figure is the median ratio.
// The iteration time is the pass's.
class CopyUnits {
public:
    CopyUnits()
        : destination_(half_texture(frame_width, frame_height, false)),
          copy_(queue(), frame(), destination_, true)
    {
        copy_.process();
    }

    template <typename Pass>
    void run(benchmark::State& state, Pass&& pass)
    {
        std::vector<double> ratios;
        std::vector<double> cpu_ratios;
        for (auto _ : state) {
            const Times before = time_copy();
            const Times own = time(pass);
            const Times after = time_copy();
            state.SetIterationTime(own.wall);
            ratios.push_back(own.wall / std::min(before.wall, after.wall));
            cpu_ratios.push_back(own.cpu / std::min(before.cpu, after.cpu));
        }
        state.counters["copy_units"] = median(ratios);
        state.counters["cpu_copy_units"] = median(cpu_ratios);
        state.counters["noise_texels_per_s"] = benchmark::Counter(
            static_cast<double>(canvas_width * canvas_height), benchmark::Counter::kIsIterationInvariantRate);
    }

    // Wall time, and the processor time of every thread of the process (the device's worker
    // threads included), which other programs' load on the machine does not inflate.
    struct Times {
        double wall = 0.0;
        double cpu = 0.0;
    };

    template <typename Pass>
    static Times time(Pass&& pass)
    {
        const auto wall = std::chrono::steady_clock::now();
        const double cpu = process_cpu_seconds();
        pass();
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
            process_cpu_seconds() - cpu};
    }

    Times time_copy()
    {
        return time([this] { copy_.process(); });
    }

    static double process_cpu_seconds()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
    }

    static double median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

private:
    std::shared_ptr<TextureHolder> destination_;
    velgrane::PassKernel copy_;
};

void copy_pass(benchmark::State& state)
{
    CopyUnits units;
    std::vector<double> cpu;
    for (auto _ : state) {
        const CopyUnits::Times t = units.time_copy();
        state.SetIterationTime(t.wall);
        cpu.push_back(t.cpu);
    }
    state.counters["cpu_ms"] = CopyUnits::median(cpu) * 1e3;
}

// The generator's arguments of the default state: clustered, cluster size 1.6, scale 1,
// coloured, colour 0.5, rotation 1.
velgrane::Kernel::SetupCallback generator_arguments(float timer)
{
    return [timer](CommandEncoder& encoder) {
        encoder.set(std::uint32_t{1}, 2);
        encoder.set(1.6f, 3);
        encoder.set(1.0f, 4);
        encoder.set(std::uint32_t{1}, 5);
        encoder.set(0.5f, 6);
        encoder.set(1.0f, 7);
        encoder.set(timer, 8);
        return CommandEncoder::Size{canvas_width, canvas_height, 1};
    };
}

void run_generator(benchmark::State& state, const char* kernel_name, const char* library)
{
    auto grain = half_texture(canvas_width, canvas_height, false);
    velgrane::Kernel generator(queue(), kernel_name, frame(), grain, true, library);
    float timer = 0.37f;
    generator.set_setup_callback(generator_arguments(timer));
    generator.process();
    CopyUnits units;
    units.run(state, [&] {
        timer = std::fmod(timer + 0.173f, 1.0f);
        generator.set_setup_callback(generator_arguments(timer));
        generator.process();
    });
}

void generator_before(benchmark::State& state)
{
    run_generator(state, "kernel_film_grain_generator_reference", reference_library);
}

// The library's generator as the pass launches it: one work item per run of texel lanes.
void generator_after(benchmark::State& state)
{
    auto grain = half_texture(canvas_width, canvas_height, false);
    velgrane::FilmGrainGenerator generator(queue(), velgrane::film_grain_options(velgrane::State{}), frame(), grain, true);
    generator.process();
    CopyUnits units;
    units.run(state, [&] { generator.process(); });
}

// The pass's other two parts at 1920 x 1080, as it runs them for the default state: the
// optical-resolution pre-blur of the frame and the resampler over a generated canvas.
void pre_blur(benchmark::State& state)
{
    const velgrane::State defaults;
    const float radius = velgrane::film_grain_blur_radius(defaults.grain_options,
        velgrane::grain_scale_factor(defaults.grain_options.canvas_size, frame_width, frame_height));
    auto destination = half_texture(frame_width, frame_height, false);
    velgrane::OpticalResolution blur(queue(), radius, velgrane::ChannelTransform{}, 0, true);
    blur.process(frame(), destination);
    CopyUnits units;
    units.run(state, [&] { blur.process(frame(), destination); });
}

void resampler(benchmark::State& state)
{
    const velgrane::State defaults;
    auto grain = half_texture(canvas_width, canvas_height, false);
    velgrane::FilmGrainGenerator(queue(), velgrane::film_grain_options(defaults), frame(), grain, true).process();
    auto destination = half_texture(frame_width, frame_height, false);
    velgrane::impl::FilmGrainKernelImpl pass(queue(), defaults, frame(), destination, grain, nullptr, true);
    pass.process();
    CopyUnits units;
    units.run(state, [&] { pass.process(); });
}

// The whole pass of the default state on a frame of the benchmark's arguments: the
// optical-resolution pre-blur, the generator on the default canvas (5511 x 3100 at 1920 x 1080
// and at the small frames of the end-to-end runs alike) and the resampler, with the grain
// texture from the texture pool.
void film_grain_pass(benchmark::State& state)
{
    const auto width = static_cast<std::uint64_t>(state.range(0));
    const auto height = static_cast<std::uint64_t>(state.range(1));
    auto source = width == frame_width ? frame() : half_texture(width, height, true);
    auto destination = half_texture(width, height, false);
    velgrane::FilmGrainKernel pass(queue(), velgrane::State{}, source, destination, true);
    pass.process();
    CopyUnits units;
    units.run(state, [&] { pass.process(); });
    const velgrane::TexturePool::Usage pool = velgrane::TexturePool::instance().usage(queue());
    state.counters["pool_bytes"] = static_cast<double>(pool.idle_bytes + pool.lent_bytes);
    state.counters["pool_made"] = static_cast<double>(pool.made);
}

BENCHMARK(copy_pass)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(generator_before)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(generator_after)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(pre_blur)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(resampler)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(film_grain_pass)->Args({1920, 1080})->Args({64, 36})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

// Operations per canvas texel counted from the device code, as lanes (a float16 operation is
// sixteen), at the floors' rates of this device (bench/floors/pass_costs.h). A sine counts 20
// operations (range reduction, polynomial, reconstruction), a hash 10; image reads and writes
// belong to the traffic floor.
struct Floor {
    const char* label;
    double vector_operations;
    double scalar_operations;
};
const double scalar_rate = velgrane::bench::ops_per_second(1);
const double vector_rate = velgrane::bench::ops_per_second(16);
// The formulas as they read, all of it at the float16 rate: 64 rnm of 41 (the sine, the dot
// and four scaled fracts), four pnoise3D's corners, fades and mixes (145 each), three rotations
// (54 each), snoise's two randoms and grad4 (116) and the colour, position and output (34).
constexpr Floor formulas{"formulas at the float16 rate", 64 * 41 + 4 * 145 + 3 * 54 + 116 + 34, 0};
// The library's generator, every operation on texel lanes (grain_generator_cost.h).
constexpr Floor lanes{"library generator", velgrane::bench::grain_generator_cost::lane_operations, 0};

double floor_seconds(const Floor& f)
{
    const double texels = static_cast<double>(canvas_width * canvas_height);
    return texels * (f.vector_operations / vector_rate + f.scalar_operations / scalar_rate);
}

// Exact and fast sine over the arguments rnm meets on the default canvas (|x| up to about 900),
// what the difference does to rnm's fract(43758.5453 sin x), and the cosine of coord_rot_texels
// (the fast sine a quarter turn on) over the generator's angles (grad4's range [-1, 6)).
struct SineError {
    double max_sine = 0.0;
    double mean_sine = 0.0;
    double mean_fract = 0.0;
    double max_fract = 0.0;
    double max_cosine = 0.0;
};

std::vector<float> sine_probe(const std::vector<float>& arguments)
{
    const auto count = static_cast<std::uint32_t>(arguments.size());
    auto in = velgrane::MemoryHolder::Make(queue(), arguments.data(), count * sizeof(float), 1);
    auto out = velgrane::MemoryHolder::Make(queue(), nullptr, 4 * count * sizeof(float), 1);
    velgrane::Kernel probe(queue(), "kernel_grain_sine_pair", {}, {}, true, reference_library);
    probe.set_setup_callback([&](CommandEncoder& encoder) {
        encoder.set(in, 0);
        encoder.set(out, 1);
        encoder.set(count, 2);
        return CommandEncoder::Size{count / 16, 1, 1};
    });
    probe.process();
    std::vector<float> values(4 * count);
    if (out->get_contents(values.data(), values.size() * sizeof(float))) {
        throw std::runtime_error("reading the sine probe failed");
    }
    return values;
}

SineError measure_sine()
{
    constexpr std::uint32_t count = 1u << 20;
    std::vector<float> arguments(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        arguments[i] = -100.0f + 1000.0f * static_cast<float>(i) / static_cast<float>(count);
    }
    const std::vector<float> values = sine_probe(arguments);
    SineError error;
    auto fract = [](float s) {
        const float n = s * 43758.5453f;
        return n - std::floor(n);
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        const double d = std::fabs(static_cast<double>(values[4 * i]) - values[4 * i + 1]);
        error.max_sine = std::max(error.max_sine, d);
        error.mean_sine += d;
        float f = std::fabs(fract(values[4 * i]) - fract(values[4 * i + 1]));
        f = std::min(f, 1.0f - f);
        error.mean_fract += f;
        error.max_fract = std::max(error.max_fract, static_cast<double>(f));
    }
    error.mean_sine /= count;
    error.mean_fract /= count;
    for (std::uint32_t i = 0; i < count; ++i) {
        arguments[i] = -1.0f + 7.0f * static_cast<float>(i) / static_cast<float>(count);
    }
    const std::vector<float> angles = sine_probe(arguments);
    for (std::uint32_t i = 0; i < count; ++i) {
        error.max_cosine = std::max(error.max_cosine, std::fabs(double(angles[4 * i + 2]) - angles[4 * i + 3]));
    }
    return error;
}

class GrainReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                const std::string& args = run.run_name.args;
                Result& result = results_[run.run_name.function_name + (args.empty() ? "" : "/" + args)];
                result.seconds = run.GetAdjustedRealTime() / 1e3;
                const auto units = run.counters.find("copy_units");
                result.copy_units = units == run.counters.end() ? 0.0 : double(units->second);
                const auto cpu = run.counters.find("cpu_copy_units");
                result.cpu_copy_units = cpu == run.counters.end() ? 0.0 : double(cpu->second);
            }
        }
    }

    void print_summary() const
    {
        const auto copy = results_.find("copy_pass");
        if (copy == results_.end() || copy->second.seconds <= 0.0) {
            return;
        }
        const double unit = copy->second.seconds;
        const double texels = static_cast<double>(canvas_width * canvas_height);
        std::printf("\ncopy unit: %.2f ms (1920 x 1080 half-float kernel_velgrane_pass; about 4 ms on a "
                    "quiet machine)\n",
            unit * 1e3);
        std::printf("%-26s %10s %12s %16s %16s\n", "pass", "ms", "copy units", "cpu copy units", "noise texels/s");
        for (const char* name : {"generator_before", "generator_after", "pre_blur", "resampler",
                 "film_grain_pass/1920/1080", "film_grain_pass/64/36"}) {
            const auto r = results_.find(name);
            if (r != results_.end()) {
                std::printf("%-26s %10.1f %12.1f %16.1f %16.3g\n", name, r->second.seconds * 1e3,
                    r->second.copy_units, r->second.cpu_copy_units, texels / r->second.seconds);
            }
        }
        std::printf("copy units pair each pass with copies in the same iteration (median ratio); cpu copy units\n"
                    "are the same ratio of the processor time of the device's threads, which the load of\n"
                    "other programs does not inflate\n");
        std::printf("goal: generator_after within 60 copy units\n");

        std::printf("\nfloors per canvas of %llu x %llu texels\n", static_cast<unsigned long long>(canvas_width),
            static_cast<unsigned long long>(canvas_height));
        std::printf("  %-30s %8s %8s %12s %12s\n", "", "lane ops", "ms", "copy units", "at 4 ms copy");
        for (const Floor& f : {formulas, lanes}) {
            const double seconds = floor_seconds(f);
            std::printf("  %-30s %8.0f %8.1f %12.1f %12.1f\n", f.label, f.vector_operations + f.scalar_operations,
                seconds * 1e3, seconds / unit, seconds / 4e-3);
        }
        namespace cost = velgrane::bench::grain_generator_cost;
        std::printf("  traffic: %.2f reads and %.0f write per texel against the copy's 1 and 1 per pixel: %.1f copy units\n",
            cost::fetches(canvas_width, frame_width), cost::writes,
            (cost::fetches(canvas_width, frame_width) + cost::writes) * texels / (2.0 * frame_width * frame_height));

        const SineError e = measure_sine();
        std::printf("\nnative_sin against sin over [-100, 900]: max %.3g, mean %.3g\n", e.max_sine, e.mean_sine);
        std::printf("coord_rot_texels' cosine against cos over [-1, 6]: max %.3g\n", e.max_cosine);
        std::printf("rnm's fract(43758.5453 sin x) of the two differ by mean %.3g, max %.3g; unrelated uniform "
                    "values differ by 1/3 on average, so the grain's statistics stay\n",
            e.mean_fract, e.max_fract);
    }

private:
    struct Result {
        double seconds = 0.0;
        double copy_units = 0.0;
        double cpu_copy_units = 0.0;
    };
    std::map<std::string, Result> results_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    GrainReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_summary();
    benchmark::Shutdown();
    return 0;
}
