// Gaussian blur and resizing of 1920 x 1080 RGBA frames: the device passes on half-float images
// against OpenCV on the same pixels. OpenCV has no half-float filtering, so it works on the
// float copy of the frame, which is its nearest format. Every device iteration waits for its
// launches, so both sides are timed to completion.
//
// The resizes are also given in copy units (their time over one plain 1920 x 1080 copy pass run
// right beside it) against their floor: a 3840 x 2160 source read once (four texels per output
// pixel) and the output written once, at the copy's cost per texel, is 2.5 copy units. Their
// arithmetic stays below that at this device's rates (bench/floors/pass_costs.h): per output
// pixel about 20 scalar and 9 float4 operations for the bilinear filter (1.6 copy units at a 4 ms
// copy), about 25 float4 ones for the bicubic one, which takes runs of 32 x 32 outputs: each
// source row under a run filtered along x once (about 2.1 rows an output, four multiply-adds
// each) and four multiply-adds down, its weights worked out once per run column and row (1.6).
// The bilinear filter is also timed in its direct form (`kernel_bilinear_reduce`: every item
// reads its four taps from the image, in a kernel without the tile's code) launched on its own,
// beside the resampler, which picks that kernel itself for a reduction by two or more both ways.

#include "gpu/device_cache.h"
#include "gpu/gaussian_blur.h"
#include "gpu/kernel.h"
#include "gpu/resample_kernel.h"
#include "gpu/texture_holder.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using velgrane::TextureDesc;
using velgrane::TextureHolder;

constexpr int frame_width = 1920;
constexpr int frame_height = 1080;

const void* queue()
{
    static const void* q = velgrane::gpu_device_cache::instance().get_default_command_queue();
    if (!q) {
        throw std::runtime_error("no OpenCL device");
    }
    return q;
}

// A deterministic picture with detail at every scale, as floats in [0, 1].
cv::Mat picture(int width, int height)
{
    cv::Mat image(height, width, CV_32FC4);
    std::uint32_t state = 12345u;
    for (int y = 0; y < height; ++y) {
        auto* row = image.ptr<cv::Vec4f>(y);
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const float noise = static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
            const float u = static_cast<float>(x) / static_cast<float>(width);
            const float v = static_cast<float>(y) / static_cast<float>(height);
            const float grid = ((x / 16 + y / 16) % 2 == 0) ? 0.2f : 0.0f;
            row[x] = cv::Vec4f(0.6f * u + grid + 0.2f * noise, 0.6f * v + grid, 0.5f * noise + 0.3f, 1.0f);
        }
    }
    return image;
}

std::shared_ptr<TextureHolder> half_texture(const cv::Mat& image)
{
    std::vector<std::uint16_t> halves(image.total() * 4);
    const auto* values = image.ptr<float>(0);
    for (std::size_t i = 0; i < halves.size(); ++i) {
        const _Float16 h = static_cast<_Float16>(values[i]);
        std::memcpy(&halves[i], &h, sizeof(h));
    }
    TextureDesc desc;
    desc.width = static_cast<std::uint64_t>(image.cols);
    desc.height = static_cast<std::uint64_t>(image.rows);
    desc.pixel_format = TextureDesc::rgba16float;
    return TextureHolder::Make(queue(), desc, halves.data());
}

std::shared_ptr<TextureHolder> empty_half_texture(int width, int height)
{
    TextureDesc desc;
    desc.width = static_cast<std::uint64_t>(width);
    desc.height = static_cast<std::uint64_t>(height);
    desc.pixel_format = TextureDesc::rgba16float;
    return TextureHolder::Make(queue(), desc);
}

const cv::Mat& frame()
{
    static const cv::Mat image = picture(frame_width, frame_height);
    return image;
}

const cv::Mat& large_frame()
{
    static const cv::Mat image = picture(2 * frame_width, 2 * frame_height);
    return image;
}

// The machine is shared and its load moves within a run, so a resize is timed between two plain
// copies in every iteration: its copy-unit figure is the median of its time over the faster of
// the two copies beside it.
class BesideCopies {
public:
    BesideCopies()
        : source_(half_texture(frame())), destination_(empty_half_texture(frame_width, frame_height)),
          copy_(queue(), source_, destination_, true)
    {
        copy_.process();
    }

    template <typename Pass>
    void run(benchmark::State& state, Pass&& pass)
    {
        std::vector<double> ratios;
        std::vector<double> cpu_ratios;
        for (auto _ : state) {
            const Times before = time([this] { copy_.process(); });
            const Times own = time(pass);
            const Times after = time([this] { copy_.process(); });
            state.SetIterationTime(own.wall);
            ratios.push_back(own.wall / std::min(before.wall, after.wall));
            cpu_ratios.push_back(own.cpu / std::min(before.cpu, after.cpu));
        }
        state.counters["copy_units"] = median(ratios);
        state.counters["cpu_copy_units"] = median(cpu_ratios);
    }

private:
    // Wall time, and the processor time of the process (the device's worker threads included),
    // which other programs' load inflates far less.
    struct Times {
        double wall = 0;
        double cpu = 0;
    };

    template <typename Pass>
    static Times time(Pass&& pass)
    {
        const auto wall = std::chrono::steady_clock::now();
        const double cpu = cpu_seconds();
        pass();
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(), cpu_seconds() - cpu};
    }

    static double cpu_seconds()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
    }

    static double median(std::vector<double> values)
    {
        if (values.empty()) {
            return 0;
        }
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    std::shared_ptr<TextureHolder> source_;
    std::shared_ptr<TextureHolder> destination_;
    velgrane::PassKernel copy_;
};

// Every channel is blurred on both sides; a radius r is the device's sigma of r / 2.
void device_gaussian(benchmark::State& state)
{
    const auto radius = static_cast<float>(state.range(0));
    auto source = half_texture(frame());
    auto destination = empty_half_texture(frame_width, frame_height);
    velgrane::GaussianBlur blur(queue(), source, destination, {radius, radius, radius, radius}, {},
        VLGR_ADDRESS_CLAMP, 0.001f, true);
    blur.process();
    for (auto _ : state) {
        blur.process();
    }
}

void opencv_gaussian(benchmark::State& state)
{
    const double sigma = static_cast<double>(state.range(0)) / 2.0;
    cv::Mat out;
    for (auto _ : state) {
        cv::GaussianBlur(frame(), out, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
}

void device_resize(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    auto source = half_texture(large_frame());
    auto destination = empty_half_texture(frame_width, frame_height);
    velgrane::ResampleKernel resize(queue(), source, destination, mode, true);
    resize.process();
    BesideCopies().run(state, [&] { resize.process(); });
}

void device_resize_direct(benchmark::State& state)
{
    auto source = half_texture(large_frame());
    auto destination = empty_half_texture(frame_width, frame_height);
    velgrane::Kernel resize(queue(), "kernel_bilinear_reduce", source, destination, true);
    resize.process();
    BesideCopies().run(state, [&] { resize.process(); });
}

void device_copy(benchmark::State& state)
{
    auto source = half_texture(frame());
    auto destination = empty_half_texture(frame_width, frame_height);
    velgrane::PassKernel copy(queue(), source, destination, true);
    copy.process();
    for (auto _ : state) {
        copy.process();
    }
}

void opencv_resize(benchmark::State& state)
{
    const int interpolation = state.range(0) == VLGR_Bicubic ? cv::INTER_CUBIC : cv::INTER_LINEAR;
    cv::Mat out;
    for (auto _ : state) {
        cv::resize(large_frame(), out, cv::Size(frame_width, frame_height), 0.0, 0.0, interpolation);
        benchmark::DoNotOptimize(out.data);
    }
}


BENCHMARK(device_gaussian)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(opencv_gaussian)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(device_copy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(device_resize)
    ->Arg(VLGR_Bilinear)
    ->Arg(VLGR_Bicubic)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(30);
BENCHMARK(device_resize_direct)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(opencv_resize)->Arg(VLGR_Bilinear)->Arg(VLGR_Bicubic)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps every run's time per iteration so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                const std::string& args = run.run_name.args;
                const std::string name = run.run_name.function_name + (args.empty() ? "" : "/" + args);
                times_[name] = run.GetAdjustedRealTime();
                for (const char* counter : {"copy_units", "cpu_copy_units"}) {
                    if (const auto found = run.counters.find(counter); found != run.counters.end()) {
                        counters_[name][counter] = found->second.value;
                    }
                }
            }
        }
    }

    void print_ratios() const
    {
        struct Pair {
            const char* label;
            const char* device;
            const char* opencv;
        };
        const Pair pairs[] = {
            {"Gaussian blur radius 10", "device_gaussian/10", "opencv_gaussian/10"},
            {"Gaussian blur radius 40", "device_gaussian/40", "opencv_gaussian/40"},
            {"resize bilinear", "device_resize/0", "opencv_resize/0"},
            {"resize bicubic", "device_resize/1", "opencv_resize/1"},
            {"resize bilinear, direct", "device_resize_direct", "opencv_resize/0"},
        };
        std::printf("\ndevice time / OpenCV time (below 1: the device pass is faster)\n");
        for (const Pair& pair : pairs) {
            const auto device = times_.find(pair.device);
            const auto opencv = times_.find(pair.opencv);
            if (device != times_.end() && opencv != times_.end() && opencv->second > 0.0) {
                std::printf("  %-26s %6.2f\n", pair.label, device->second / opencv->second);
            }
        }
        constexpr double resize_floor = (4.0 + 1.0) / 2.0;
        std::printf("\n3840x2160 to 1920x1080 in copy units (medians over the iterations of the time over the\n"
                    "faster of the copies right before and after it; cpu: the same in the process's processor time)\n");
        std::printf("  %-26s %8s %10s %11s %10s %11s\n", "", "floor", "time (cu)", "time/floor", "cpu cu",
            "cpu/floor");
        for (const Pair& pair : pairs) {
            const auto found = counters_.find(pair.device);
            if (std::string(pair.label).rfind("resize", 0) == 0 && found != counters_.end()) {
                const double units = found->second.at("copy_units");
                const double cpu_units = found->second.at("cpu_copy_units");
                std::printf("  %-26s %8.2f %10.2f %11.2f %10.2f %11.2f\n", pair.label, resize_floor, units,
                    units / resize_floor, cpu_units, cpu_units / resize_floor);
            }
        }
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, std::map<std::string, double>> counters_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
