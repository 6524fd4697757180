// Film passes at 1920 x 1080 on half-float RGBA frames, in copy units: each pass's time over
// one plain copy pass (kernel_velgrane_pass) measured in the same run, so the figures hold on a
// noisy machine. Every launch waits for its completion.
//
// A pass's floor is the larger of its traffic (texel fetches and writes per pixel, at the copy
// pass's cost per texel) and its arithmetic (operations per pixel at the rate this device
// reaches for the vector width the device code uses), summed over its parts. Adding a pass is
// a row of counts in bench/floors/pass_costs.cpp and one line in passes(): its name and how it
// is made from the state.

#include "assets/gate_cache.h"
#include "assets/patch_cache.h"
#include "assets/patch_repo.h"
#include "bench/floors/pass_costs.h"
#include "bench/kernels/bench_picture.h"
#include "bench/kernels/gate_splits.h"
#include "bench/kernels/opencl_calls.h"
#include "engine/benchmark_store.h"
#include "engine/film_filter.h"
#include "gpu/device_cache.h"
#include "gpu/kernel.h"
#include "gpu/kernels/shared_enums.h"
#include "gpu/stream_transform.h"
#include "gpu/texture_holder.h"
#include "kernels/ca_reduction.h"
#include "kernels/camera_profile.h"
#include "kernels/clipping_colors.h"
#include "kernels/color_head.h"
#include "kernels/film_compression.h"
#include "kernels/film_damage.h"
#include "kernels/film_expand.h"
#include "kernels/film_grain.h"
#include "kernels/film_print.h"
#include "kernels/film_profile.h"
#include "kernels/film_saturation.h"
#include "kernels/halation_bloom_mixer.h"
#include "kernels/output_blend.h"
#include "kernels/overscan.h"
#include "kernels/source_boost.h"
#include "kernels/vignette.h"
#include "kernels/white_balance.h"

#include "tests/film/support/lut_fixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using velgrane::Kernel;
using velgrane::State;
using velgrane::TextureDesc;
using velgrane::TextureHolder;

constexpr std::uint64_t frame_width = 1920;
constexpr std::uint64_t frame_height = 1080;

const void* queue()
{
    static const void* q = velgrane::gpu_device_cache::instance().get_default_command_queue();
    if (!q) {
        throw std::runtime_error("no OpenCL device");
    }
    return q;
}

using Maker = std::function<std::shared_ptr<Kernel>(const State&, const std::shared_ptr<TextureHolder>&)>;

struct Pass {
    const char* name;  // its row of counts in bench/floors/pass_costs.cpp
    Maker make;
    // Run before each timed frame (a cache reset, to time first frames).
    std::function<void()> before_frame = {};
    // Frames run before the timed ones, so that caches filled frame by frame are full; then
    // more until warmed_up (when set) holds.
    int warm_up_frames = 1;
    std::function<bool()> warmed_up = {};
    // When not 0: this many frames are timed, each against a copy run right after it, and the
    // row gives the median of those ratios, which a load that changes during the run moves far
    // less than the ratio of two means taken apart.
    int timed_frames = 0;
};

// A film kernel of the state-driven form, waiting for each launch.
template <class K>
Maker film()
{
    return [](const State& state, const std::shared_ptr<TextureHolder>&) {
        return std::make_shared<K>(queue(), state, nullptr, nullptr, true, std::string{});
    };
}

// Identity camera and film profiles of 64 points per axis, written once per run as LUT files
// enciphered with the key main() gives the program; main() removes the folder.
const std::filesystem::path& lut_folder()
{
    static const std::filesystem::path path = [] {
        const auto folder = std::filesystem::temp_directory_path()
            / ("velgrane-bench-luts-" + std::to_string(static_cast<unsigned long long>(::getpid())));
        std::filesystem::create_directories(folder / "cache");
        const auto identity = velgrane::test::identity_lut_png(8);
        velgrane::test::LutFile camera;
        camera.kind = velgrane::test::LutKind::clut;
        camera.payloads = {identity};
        velgrane::test::write_lut_file(folder / "camera.clut", camera);
        velgrane::test::LutFile stock;
        stock.payloads = {identity, identity, identity};
        velgrane::test::write_lut_file(folder / "stock.mlut", stock);
        return folder;
    }();
    return path;
}

// The state with those profiles as its camera, film and print profiles.
State profile_state(State state)
{
    const auto reference = [](const char* name) {
        velgrane::states::CLutFile file;
        file.id = name;
        file.storage_dir_path = lut_folder().string();
        file.local_path = std::string("/") + name;
        file.cache_dir_path = (lut_folder() / "cache").string();
        return file;
    };
    state.input.camera.profile = reference("camera.clut");
    state.film.profile = reference("stock.mlut");
    state.print_options.print_media.profile = reference("stock.mlut");
    return state;
}

template <class K>
Maker with_profiles()
{
    return [](const State& state, const std::shared_ptr<TextureHolder>&) {
        return std::make_shared<K>(queue(), profile_state(state), nullptr, nullptr, true, std::string{});
    };
}

// The damage passes once every patch texture is in the queue's cache, as after the first frames
// of a run: each decode then happens once per process and is not timed.
Maker with_patch_textures()
{
    return [](const State& state, const std::shared_ptr<TextureHolder>&) {
        const auto cache = velgrane::impl::patch_cache::make();
        for (const auto& type : state.film_damage.get_damage_types()) {
            const auto& bundle = velgrane::patch_repo::instance().get(type.get_key());
            for (const std::uint64_t size : bundle ? bundle->get_sizes() : std::vector<std::uint64_t>{}) {
                for (std::uint64_t index = 0; index < bundle->get_count(size); ++index) {
                    cache->get(queue(), bundle->get_image(size, index), index);
                }
            }
        }
        return std::make_shared<velgrane::FilmDamageKernel>(queue(), state, nullptr, nullptr, true, std::string{});
    };
}

// What the film print spends on its cube in one frame: the filter is rebuilt, so a new generator
// (the identity cube from the queue's cache) and the frame's two generations (the update and the
// first run), of which the second finds the cube made from the same settings.
class PrintLutPerFrame : public Kernel {
public:
    explicit PrintLutPerFrame(const State& state) : Kernel(queue(), "kernel_velgrane_pass"), state_(state) {}
    void process() override
    {
        velgrane::impl::FilmPrintKernelProfile generator(queue(), state_, true);
        generator.process();
        generator.process();
    }

private:
    State state_;
};

// The colour head as the default frame runs it: the overscan pass hands it its gate mask, white
// over the picture.
Maker masked_color_head()
{
    return [](const State& state, const std::shared_ptr<TextureHolder>& source) {
        auto head = std::make_shared<velgrane::ColorHeadKernel>(queue(), state, nullptr, nullptr, true, std::string{});
        const TextureDesc desc = source->get_desc();
        const _Float16 one = 1.0f;
        const std::vector<_Float16> white(desc.width * desc.height * 4, one);
        head->set_overscan_mask(TextureHolder::Make(queue(), desc, white.data()));
        return head;
    };
}

Maker stream_transform(std::int32_t direction)
{
    return [direction](const State& state, const std::shared_ptr<TextureHolder>&) {
        return std::make_shared<velgrane::StreamTransform>(
            queue(), nullptr, nullptr, state.input.space, direction, 1.0f, true, std::string{});
    };
}

// Whether the gate cache holds a split of every gate and perforation image of the bench state's
// format (one frame size, so one split per image; the strips are asked for at the sizes of
// the left and right pieces, which may differ).
bool every_gate_split_cached();

// The passes of the default chain in run order, then the other passes of the first film issue;
// each row's counts are the row of that name in bench/floors/pass_costs.cpp.
const std::vector<Pass>& passes()
{
    static const std::vector<Pass> table = {
        {"input transform", stream_transform(VLGR_Inverse)},
        {"ca_reduction", film<velgrane::CAReductionKernel>()},
        {"film_compression", film<velgrane::FilmCompression>()},
        {"halation_bloom_mixer", film<velgrane::HalationBloomMixer>()},
        // Each frame draws another gate image, so the warm-up runs until every image's split is
        // cached.
        {"overscan", film<velgrane::OverscanKernel>(), {}, 40, every_gate_split_cached, 60},
        {"overscan first frame", film<velgrane::OverscanKernel>(),
            [] { velgrane::impl::process_gates_cache().set_bundle(nullptr); }},
        {"film_grain", film<velgrane::FilmGrainKernel>()},
        {"film_print", film<velgrane::FilmPrintKernel>()},
        {"film_print_lut per frame",
            [](const State& state, const std::shared_ptr<TextureHolder>&) {
                return std::make_shared<PrintLutPerFrame>(state);
            }},
        {"film_print_lut graded",
            [](State state, const std::shared_ptr<TextureHolder>&) {
                state.print_options.exposure = -1.4f;
                state.print_options.tonal_contrast.value = 20.0f;
                state.print_options.color_density.value = 30.0f;
                return std::make_shared<PrintLutPerFrame>(state);
            }},
        {"film_normalize",
            [](const State&, const std::shared_ptr<TextureHolder>&) {
                return std::make_shared<velgrane::FilmNormalizeKernel>(queue(), nullptr, nullptr, false, true, "");
            }},
        {"film_profile", with_profiles<velgrane::FilmProfileKernel>()},
        {"film_print_profile", with_profiles<velgrane::FilmPrintProfileKernel>()},
        {"film_expand", film<velgrane::FilmExpandKernel>()},
        {"color_head", film<velgrane::ColorHeadKernel>(), {}, 1, {}, 30},
        {"color_head masked", masked_color_head(), {}, 1, {}, 30},
        {"vignette", film<velgrane::VignetteKernel>()},
        {"film_damage", with_patch_textures()},
        {"film_saturation", film<velgrane::FilmSaturationKernel>()},
        {"output transform", stream_transform(VLGR_Forward)},
        {"output_blend",
            [](const State& state, const std::shared_ptr<TextureHolder>& unprocessed) {
                return std::make_shared<velgrane::OutputBlendKernel>(
                    queue(), state, unprocessed, nullptr, nullptr, true, std::string{});
            }},
        {"source_boost", film<velgrane::SourceBoost>()},
        {"camera_profile", with_profiles<velgrane::CameraProfileKernel>()},
        {"white_balance", film<velgrane::WBKernel>()},
        {"clipping_colors",
            [](const State&, const std::shared_ptr<TextureHolder>&) {
                return std::make_shared<velgrane::ClippingColorsKernel>(queue(), nullptr, nullptr, true, "");
            }},
    };
    return table;
}

// The default benchmark state with every pass of the table switched on.
State bench_state()
{
    State state = velgrane::benchmark::default_benchmark_state();
    state.input.enabled = true;
    state.output.clipping_colors.enabled = true;
    state.input.ca_reduction.enabled = true;
    state.print_options.color_head.enabled = true;
    state.print_options.toning.enabled = true;
    state.vignette_options.enabled = true;
    return state;
}

std::shared_ptr<TextureHolder> picture(std::uint64_t width = frame_width, std::uint64_t height = frame_height)
{
    return velgrane::bench::bench_picture(queue(), width, height);
}

std::shared_ptr<TextureHolder> frame_texture(std::uint64_t width = frame_width, std::uint64_t height = frame_height)
{
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.pixel_format = TextureDesc::rgba16float;
    return TextureHolder::Make(queue(), desc);
}

std::shared_ptr<TextureHolder> tiny_texture()
{
    TextureDesc desc;
    desc.width = 1;
    desc.height = 1;
    desc.pixel_format = TextureDesc::rgba16float;
    return TextureHolder::Make(queue(), desc);
}

void copy_pass(benchmark::State& state)
{
    velgrane::PassKernel copy(queue(), picture(), frame_texture(), true);
    copy.process();
    for (auto _ : state) {
        copy.process();
    }
}

// One run's OpenCL launches and images and buffers made, as counters of the benchmark.
void count_calls(benchmark::State& state, Kernel& kernel)
{
    const auto before = velgrane::bench::opencl_calls();
    kernel.process();
    const auto calls = velgrane::bench::opencl_calls() - before;
    state.counters["launches"] = static_cast<double>(calls.launches);
    state.counters["images"] = static_cast<double>(calls.images);
    state.counters["buffers"] = static_cast<double>(calls.buffers);
}

bool every_gate_split_cached()
{
    return velgrane::bench::every_gate_split_cached(bench_state());
}

void film_pass_at(benchmark::State& state, const Pass* pass, std::uint64_t width, std::uint64_t height)
{
    const auto source = picture(width, height);
    const auto kernel = pass->make(bench_state(), source);
    kernel->process(source, frame_texture(width, height));
    for (int frame = 1; frame < pass->warm_up_frames; ++frame) {
        kernel->process();
    }
    for (int frame = 0; pass->warmed_up && !pass->warmed_up() && frame < 1000; ++frame) {
        kernel->process();
    }
    // A pass's inner kernels take the process's wait flag: a waiting copy of one texel after
    // each frame times them to completion as well.
    velgrane::PassKernel finish(queue(), source, tiny_texture(), true);
    if (pass->timed_frames > 0) {
        using clock = std::chrono::steady_clock;
        velgrane::PassKernel copy(queue(), source, frame_texture(width, height), true);
        std::vector<double> ratios;
        for (auto _ : state) {
            const auto start = clock::now();
            if (pass->before_frame) {
                pass->before_frame();
            }
            kernel->process();
            finish.process();
            const auto middle = clock::now();
            copy.process();
            const std::chrono::duration<double> frame = middle - start;
            const std::chrono::duration<double> unit = clock::now() - middle;
            state.SetIterationTime(frame.count());
            ratios.push_back(frame.count() / unit.count());
        }
        const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
        std::nth_element(ratios.begin(), middle, ratios.end());
        state.counters["copy_units"] = *middle;
        count_calls(state, *kernel);
        return;
    }
    for (auto _ : state) {
        if (pass->before_frame) {
            pass->before_frame();
        }
        kernel->process();
        finish.process();
    }
    count_calls(state, *kernel);
}

void film_pass(benchmark::State& state, const Pass* pass) { film_pass_at(state, pass, frame_width, frame_height); }

// The passes that are also timed on a 4K frame, in copy units of the 1920 x 1080 copy.
const std::vector<const char*>& uhd_passes()
{
    static const std::vector<const char*> names = {"halation_bloom_mixer"};
    return names;
}

constexpr const char* uhd_suffix = " 3840x2160";

// The benchmark's own frame: a new film filter from the default state, in place, then the
// waiting pass that the program's timing ends with.
void default_frame(benchmark::State& state)
{
    const State defaults = velgrane::benchmark::default_benchmark_state();
    const auto source = picture();
    const auto destination = frame_texture();
    const auto run = [&] {
        auto film = std::make_shared<velgrane::processor::Film>(queue(), defaults, false);
        film->set_source(source);
        film->set_destination(destination);
        film->update(defaults);
        film->process(true);
        velgrane::PassKernel(queue(), destination, destination, true).process();
    };
    run();
    for (auto _ : state) {
        run();
    }
}

// Keeps every run's time so the copy-unit table can be printed after Google Benchmark's.
class CopyUnitReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                seconds_[run.run_name.function_name] =
                    run.real_accumulated_time / static_cast<double>(std::max<std::int64_t>(run.iterations, 1));
                for (const char* counter : {"launches", "images", "buffers", "copy_units"}) {
                    if (const auto found = run.counters.find(counter); found != run.counters.end()) {
                        calls_[run.run_name.function_name][counter] = found->second.value;
                    }
                }
            }
        }
    }

    void print_table() const
    {
        const auto copy = seconds_.find("copy");
        if (copy == seconds_.end() || copy->second <= 0.0) {
            return;
        }
        const double unit = copy->second;
        const double pixels = double(frame_width) * double(frame_height);
        std::printf("\nOne copy unit = %.2f ms (kernel_velgrane_pass, %llux%llu half-float RGBA)\n",
            unit * 1e3, static_cast<unsigned long long>(frame_width),
            static_cast<unsigned long long>(frame_height));
        std::printf("%-22s %8s %7s %8s %11s %10s %11s  %s\n", "pass", "fetches", "writes", "ops/px",
            "floor (cu)", "time (cu)", "time/floor", "launch image buffer (per run)");
        for (const Pass& pass : passes()) {
            const auto found = seconds_.find(pass.name);
            if (found == seconds_.end()) {
                continue;
            }
            const velgrane::bench::PassCost& cost = velgrane::bench::pass_cost(pass.name);
            const double floor = cost.floor_seconds(unit, pixels) / unit;
            // A row timed against its own copies (marked *) gives its copy units itself.
            const auto own = calls_.find(pass.name);
            const bool own_unit = own != calls_.end() && own->second.count("copy_units") != 0;
            const double time = own_unit ? own->second.at("copy_units") : found->second / unit;
            std::printf("%-22s %8.1f %7.1f %8.0f %11.2f %9.2f%s %11.2f  %s\n", pass.name, cost.fetches(),
                cost.writes(), cost.ops(), floor, time, own_unit ? "*" : " ", time / floor,
                calls_of(pass.name).c_str());
        }
        for (const char* name : uhd_passes()) {
            const std::string uhd = std::string(name) + uhd_suffix;
            if (const auto found = seconds_.find(uhd); found != seconds_.end()) {
                std::printf("%-22s %8s %7s %8s %11s %10.2f %11s  %s\n", uhd.c_str(), "", "", "", "",
                    found->second / unit, "", calls_of(uhd).c_str());
            }
        }
        if (const auto frame = seconds_.find("default frame"); frame != seconds_.end()) {
            std::printf("%-22s %8s %7s %8s %11s %10.2f %11s\n", "default frame", "", "", "", "",
                frame->second / unit, "");
        }
    }

private:
    // Launches, images and buffers of one run, by pass.
    std::string calls_of(const std::string& name) const
    {
        const auto found = calls_.find(name);
        if (found == calls_.end()) {
            return "";
        }
        char text[64];
        std::snprintf(text, sizeof(text), "%5.0f %5.0f %5.0f", found->second.at("launches"),
            found->second.at("images"), found->second.at("buffers"));
        return text;
    }

    std::map<std::string, double> seconds_;
    std::map<std::string, std::map<std::string, double>> calls_;
};

} // namespace

int main(int argc, char** argv)
{
    // The profile passes read LUT files this program writes with the fixtures' key.
    std::string key;
    for (const std::uint8_t byte : velgrane::test::lut_test_key()) {
        char digits[3];
        std::snprintf(digits, sizeof(digits), "%02x", byte);
        key += digits;
    }
    ::setenv("VELGRANE_LUT_KEY", key.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("copy", copy_pass)->Unit(benchmark::kMillisecond)->UseRealTime();
    for (const Pass& pass : passes()) {
        // A row missing from the shared counts stops the bench here, before its long run.
        static_cast<void>(velgrane::bench::pass_cost(pass.name));
        auto* registered = benchmark::RegisterBenchmark(pass.name, film_pass, &pass)->Unit(benchmark::kMillisecond);
        if (pass.timed_frames > 0) {
            registered->UseManualTime()->Iterations(pass.timed_frames);
        } else {
            registered->UseRealTime();
        }
    }
    for (const char* name : uhd_passes()) {
        const auto pass = std::find_if(passes().begin(), passes().end(),
            [&](const Pass& p) { return std::string(p.name) == name; });
        benchmark::RegisterBenchmark((std::string(name) + uhd_suffix).c_str(),
            [pass](benchmark::State& state) { film_pass_at(state, &*pass, 3840, 2160); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("default frame", default_frame)->Unit(benchmark::kMillisecond)->UseRealTime();
    CopyUnitReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_table();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(lut_folder(), ignored);
    return 0;
}
