// Gaussian blur and resizing of 1920 x 1080 RGBA frames: the device passes on half-float images
// against OpenCV on the same pixels. OpenCV has no half-float filtering, so it works on the
// float copy of the frame, which is its nearest format. Every device iteration waits for its
// launches, so both sides are timed to completion.
//
// The resizes are also given in copy units (their time over one plain 1920 x 1080 copy pass in
// the same run) against their floor: a 3840 x 2160 source read once (four texels per output
// pixel) and the output written once, at the copy's cost per texel, is 2.5 copy units; their
// arithmetic (about 20 scalar operations for the bilinear filter, 150 on float4 for the bicubic
// one, per pixel) stays below a third of a copy unit at this device's rates.

#include "gpu/device_cache.h"
#include "gpu/gaussian_blur.h"
#include "gpu/kernel.h"
#include "gpu/resample_kernel.h"
#include "gpu/texture_holder.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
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
    for (auto _ : state) {
        resize.process();
    }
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
BENCHMARK(device_resize)->Arg(VLGR_Bilinear)->Arg(VLGR_Bicubic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(opencv_resize)->Arg(VLGR_Bilinear)->Arg(VLGR_Bicubic)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps every run's time per iteration so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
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
            {"Gaussian blur radius 10", "device_gaussian/10/real_time", "opencv_gaussian/10/real_time"},
            {"Gaussian blur radius 40", "device_gaussian/40/real_time", "opencv_gaussian/40/real_time"},
            {"resize bilinear", "device_resize/0/real_time", "opencv_resize/0/real_time"},
            {"resize bicubic", "device_resize/1/real_time", "opencv_resize/1/real_time"},
        };
        std::printf("\ndevice time / OpenCV time (below 1: the device pass is faster)\n");
        for (const Pair& pair : pairs) {
            const auto device = times_.find(pair.device);
            const auto opencv = times_.find(pair.opencv);
            if (device != times_.end() && opencv != times_.end() && opencv->second > 0.0) {
                std::printf("  %-26s %6.2f\n", pair.label, device->second / opencv->second);
            }
        }
        const auto copy = times_.find("device_copy/real_time");
        if (copy == times_.end() || copy->second <= 0.0) {
            return;
        }
        constexpr double resize_floor = (4.0 + 1.0) / 2.0;
        std::printf("\n3840x2160 to 1920x1080 in copy units (one copy = %.2f ms)\n", copy->second);
        std::printf("  %-26s %8s %10s %11s\n", "", "floor", "time (cu)", "time/floor");
        for (const Pair& pair : pairs) {
            const auto device = times_.find(pair.device);
            if (std::string(pair.label).rfind("resize", 0) == 0 && device != times_.end()) {
                const double units = device->second / copy->second;
                std::printf("  %-26s %8.2f %10.2f %11.2f\n", pair.label, resize_floor, units, units / resize_floor);
            }
        }
    }

private:
    std::map<std::string, double> times_;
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
