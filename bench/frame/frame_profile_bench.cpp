// Whole default frames on the OpenCL device, run as the benchmark processor runs them: a new
// film filter per frame from the default benchmark state, in place on the grid picture, then
// the waiting pass. Each size runs in a process of its own, so its first frame meets cold
// caches. Per pass of the chain, in run order: launches, texels, allocations, time and copy
// units; per frame: device time, host overhead and its parts, filter construction, device
// memory. Device time is the time in which at least one of the commands ran, so commands of two
// queues running at once count once, and host overhead is the frame's time less that. Then
// drift (median frame of 91-100 against 11-20) and memory growth (after 100 frames against
// after 10).
//
// The load of a shared machine moves within a run, so three plain 1920 x 1080 half-float
// copies run right before each frame and three right after it: a frame and its passes are in
// copy units of the median of those six, and drift is judged on the medians of those ratios,
// in device time and in the process's processor time (which other programs' load inflates far
// less).
//
// After the frames, the last frame's launches are replayed with stand-in items (launch_replay.h):
// the device's idle between them, beside the frame's own, shows how much of the frame's idle is
// the runtime's cost per launch whatever the passes bind or make, and whether commands that may
// run side by side (an out-of-order queue, two queues) idle it less.
//
// Options (besides Google Benchmark's):
//   --frames=N       frames at 1920 x 1080 (default 100: drift and growth need 100)
//   --uhd-frames=N   frames at 3840 x 2160 (default 12; 100 for drift and growth there)
//   --sizes=WxH,...  sizes to run (default 1920x1080,3840x2160)
//   --pool-mb=N      bound of the texture pool's shelf in MB (default: the pool's own)
//   --timeline       also list the last frame's commands in device order: pass, kernel, the
//                    device idle before each and its span

#include "assets/gate_cache.h"
#include "bench/frame/launch_replay.h"
#include "bench/frame/opencl_timeline.h"
#include "bench/frame/pass_floors.h"
#include "engine/benchmark_store.h"
#include "engine/film_filter.h"
#include "gpu/device_cache.h"
#include "gpu/device_counters.h"
#include "gpu/filter.h"
#include "gpu/function.h"
#include "gpu/kernel.h"
#include "gpu/pass_probe.h"
#include "gpu/texture_holder.h"
#include "gpu/texture_pool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using clock_type = std::chrono::steady_clock;
using velgrane::TextureDesc;
using velgrane::TextureHolder;
namespace counters = velgrane::device_counters;
namespace timeline = velgrane::bench::timeline;
using velgrane::bench::frame_pass_cost;
using velgrane::bench::PassCost;

// Tags of the commands that belong to no pass of the chain.
constexpr int tag_construction = -1;
constexpr int tag_between_passes = -2;
constexpr int tag_waiting_pass = -3;

constexpr std::uint64_t unit_width = 1920;
constexpr std::uint64_t unit_height = 1080;

struct Size {
    std::uint64_t width;
    std::uint64_t height;
    int frames;
};

double ms(clock_type::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Processor time of every thread of the process, the device's worker threads included.
double process_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return 1e3 * double(t.tv_sec) + 1e-6 * double(t.tv_nsec);
}

const void* queue()
{
    static const void* q = velgrane::gpu_device_cache::instance().get_default_command_queue();
    if (!q) {
        throw std::runtime_error("no OpenCL device");
    }
    return q;
}

std::shared_ptr<TextureHolder> frame_texture(std::uint64_t width, std::uint64_t height)
{
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.pixel_format = TextureDesc::rgba16float;
    return TextureHolder::Make(queue(), desc);
}

// The benchmark's picture: nested grids, as the processor draws it.
std::shared_ptr<TextureHolder> grid_picture(std::uint64_t width, std::uint64_t height)
{
    auto picture = frame_texture(width, height);
    velgrane::Function grid(queue(), "kernel_grid", false);
    grid.execute([&](velgrane::CommandEncoder& encoder) {
        encoder.set(std::int32_t{6}, 0);
        encoder.set(picture, 1);
        return velgrane::CommandEncoder::Size{width, height, 1};
    });
    return picture;
}

// Page faults the process took without reading from disk: fresh memory touched for the first time.
long process_minor_faults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Resident set and its high-water mark, in kB.
std::pair<std::uint64_t, std::uint64_t> resident_kb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    std::uint64_t rss = 0;
    std::uint64_t hwm = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            rss = std::strtoull(line.c_str() + 6, nullptr, 10);
        } else if (line.rfind("VmHWM:", 0) == 0) {
            hwm = std::strtoull(line.c_str() + 6, nullptr, 10);
        }
    }
    return {rss, hwm};
}

std::string class_name(const velgrane::Kernel& kernel)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(kernel).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(kernel).name();
    std::free(demangled);
    if (name.rfind("velgrane::", 0) == 0) {
        name.erase(0, 10);
    }
    return name;
}

struct PassFigures {
    double host_ms = 0;
    double device_ms = 0;  // the union of its commands' spans on the device clock
    double work_ms = 0;    // the sum of its commands' own spans: above device_ms where they overlap
    std::uint64_t launches = 0;
    std::uint64_t textures = 0;
    std::uint64_t buffers = 0;
    std::uint64_t bytes = 0;
    std::uint64_t work_items = 0;
    std::uint64_t blocking = 0;
    double idle_ms = 0;  // device idle right before the pass's commands
    double cu = 0;       // device time over the copies beside its frame

    PassFigures& operator+=(const PassFigures& o)
    {
        cu += o.cu;
        host_ms += o.host_ms;
        device_ms += o.device_ms;
        work_ms += o.work_ms;
        idle_ms += o.idle_ms;
        launches += o.launches;
        textures += o.textures;
        buffers += o.buffers;
        bytes += o.bytes;
        work_items += o.work_items;
        blocking += o.blocking;
        return *this;
    }
};

struct FrameFigures {
    double wall_ms = 0;
    double cpu_ms = 0;           // processor time of the process over the frame
    double construction_ms = 0;  // the film filter made, its source and destination set, updated
    double process_ms = 0;       // host time of process()
    double release_ms = 0;
    double wait_ms = 0;          // host time of the waiting pass
    double device_ms = 0;        // time in which a command of the frame ran, device clock
    double work_ms = 0;          // the sum of the commands' spans (overlapping ones each counted)
    double idle_ms = 0;          // device idle between its first and last command
    PassFigures total;
    std::uint64_t peak_bytes = 0;
    std::uint64_t live_bytes_after = 0;
    std::uint64_t rss_kb_after = 0;
    std::uint64_t hwm_kb_after = 0;
    // The copies right beside the frame (median of those before and after it), device and
    // processor time: the load the frame met.
    double copy_beside_ms = 0;
    double copy_beside_cpu_ms = 0;
    double wall_cu = 0;  // the frame over those copies' device time
    double cpu_cu = 0;   // its processor time over theirs
    // The texture pool after the frame (part of the memory held).
    velgrane::TexturePool::Usage pool;
    // Entries of the gate cache after the frame: each gate and perforation image drawn so far.
    std::size_t gates_cached = 0;
    std::size_t perforations_cached = 0;
    // By pass id; the negative tags at the end.
    std::map<int, PassFigures> passes;
    std::uint64_t commands = 0;  // launches and copies on the device's timeline
    std::uint64_t minor_faults = 0;
    // The frame's commands as recorded (kept for the last frame only).
    std::vector<timeline::Command> timeline;
};

// Names the passes in the order they first run and attributes each command to its pass.
class Probe : public velgrane::PassProbe {
public:
    void frame_begins()
    {
        occurrences_.clear();
        figures_ = {};
    }

    void pass_begins(const velgrane::Filter&, const velgrane::Kernel& kernel) override
    {
        std::string name = class_name(kernel);
        const int occurrence = ++occurrences_[name];
        if (occurrence > 1) {
            name += " #" + std::to_string(occurrence);
        }
        auto found = std::find(names_.begin(), names_.end(), name);
        if (found == names_.end()) {
            found = names_.insert(names_.end(), name);
        }
        current_ = static_cast<int>(found - names_.begin());
        timeline::set_tag(current_);
        begin_counts_ = counters::snapshot();
        begin_blocking_ = timeline::blocking_calls();
        begin_ = clock_type::now();
    }

    void pass_ends(const velgrane::Filter&, const velgrane::Kernel&) override
    {
        const auto end = clock_type::now();
        const auto counts = counters::snapshot();
        PassFigures& pass = figures_[current_];
        pass.host_ms += ms(end - begin_);
        pass.launches += counts.launches - begin_counts_.launches;
        pass.textures += counts.textures - begin_counts_.textures;
        pass.buffers += counts.buffers - begin_counts_.buffers;
        pass.bytes += counts.bytes_made - begin_counts_.bytes_made;
        pass.blocking += timeline::blocking_calls() - begin_blocking_;
        timeline::set_tag(tag_between_passes);
    }

    std::map<int, PassFigures>& figures() { return figures_; }
    const std::vector<std::string>& names() const { return names_; }

private:
    std::vector<std::string> names_;
    std::map<std::string, int> occurrences_;
    std::map<int, PassFigures> figures_;
    int current_ = 0;
    counters::Snapshot begin_counts_;
    std::uint64_t begin_blocking_ = 0;
    clock_type::time_point begin_;
};

Probe& probe()
{
    static Probe instance;
    return instance;
}

// One frame as the benchmark processor renders it.
FrameFigures run_frame(const velgrane::State& state, const std::shared_ptr<TextureHolder>& source,
    const std::shared_ptr<TextureHolder>& destination)
{
    FrameFigures frame;
    probe().frame_begins();
    counters::reset_peak();
    const auto counts_before = counters::snapshot();
    const auto blocking_before = timeline::blocking_calls();
    timeline::set_tag(tag_construction);
    timeline::start_recording();

    const long faults_start = process_minor_faults();
    const double cpu_start = process_cpu_ms();
    const auto start = clock_type::now();
    clock_type::time_point built;
    clock_type::time_point processed;
    {
        const auto film = std::make_shared<velgrane::processor::Film>(queue(), state, false);
        film->set_source(source);
        film->set_destination(destination);
        film->update(state);
        built = clock_type::now();
        timeline::set_tag(tag_between_passes);
        film->process(true);
        processed = clock_type::now();
    }
    const auto released = clock_type::now();
    timeline::set_tag(tag_waiting_pass);
    velgrane::PassKernel(queue(), destination, destination, true, {}).process();
    const auto end = clock_type::now();
    frame.cpu_ms = process_cpu_ms() - cpu_start;
    frame.minor_faults = static_cast<std::uint64_t>(std::max(0L, process_minor_faults() - faults_start));

    const auto commands = timeline::stop_recording();
    const auto counts = counters::snapshot();
    const auto resident = resident_kb();
    frame.wall_ms = ms(end - start);
    frame.construction_ms = ms(built - start);
    frame.process_ms = ms(processed - built);
    frame.release_ms = ms(released - processed);
    frame.wait_ms = ms(end - released);
    frame.passes = probe().figures();
    for (const auto& command : commands) {
        const double device = double(command.end - command.start) * 1e-6;
        frame.work_ms += device;
        PassFigures& pass = frame.passes[command.tag];
        pass.work_ms += device;
        pass.work_items += command.work_items;
        if (command.tag < 0 && command.name.rfind("copy", 0) != 0) {
            ++pass.launches;
        }
    }
    // Commands of two queues may run at once (the mixer's bloom beside its halation), so device
    // time is the time in which at least one command ran: the union of the commands' spans, for
    // the frame and for each pass; the idle stretches between are counted to the pass whose
    // command ends them. On one queue the union is the plain sum.
    std::vector<const timeline::Command*> order;
    for (const auto& command : commands) {
        order.push_back(&command);
    }
    std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->start < b->start; });
    if (!order.empty()) {
        std::uint64_t reached = order.front()->start;
        std::map<int, std::uint64_t> pass_reached;
        for (const timeline::Command* command : order) {
            if (command->start > reached) {
                const double idle = double(command->start - reached) * 1e-6;
                frame.idle_ms += idle;
                frame.passes[command->tag].idle_ms += idle;
            }
            if (command->end > reached) {
                frame.device_ms += double(command->end - std::max(command->start, reached)) * 1e-6;
                reached = command->end;
            }
            std::uint64_t& own = pass_reached.try_emplace(command->tag, command->start).first->second;
            if (command->end > own) {
                frame.passes[command->tag].device_ms += double(command->end - std::max(command->start, own)) * 1e-6;
                own = command->end;
            }
        }
    }
    frame.commands = commands.size();
    frame.timeline = commands;
    frame.total.launches = counts.launches - counts_before.launches;
    frame.total.textures = counts.textures - counts_before.textures;
    frame.total.buffers = counts.buffers - counts_before.buffers;
    frame.total.bytes = counts.bytes_made - counts_before.bytes_made;
    frame.total.blocking = timeline::blocking_calls() - blocking_before;
    frame.total.device_ms = frame.device_ms;
    frame.total.work_ms = frame.work_ms;
    frame.peak_bytes = counts.peak_live_bytes;
    frame.live_bytes_after = counts.live_bytes;
    frame.rss_kb_after = resident.first;
    frame.hwm_kb_after = resident.second;
    // Every queue's shelf: the mixer's bloom keeps its blurs' textures on the queue beside this one.
    frame.pool = velgrane::TexturePool::instance().usage();
    frame.gates_cached = velgrane::impl::process_gates_cache().gate_count();
    frame.perforations_cached = velgrane::impl::process_gates_cache().perforation_count();
    return frame;
}

struct CopyUnit {
    double device_ms = 0;  // median device time of one copy
    double waiting_ms = 0; // median host time of one waiting copy
};

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

CopyUnit measure_copy_unit(int count)
{
    const auto source = grid_picture(unit_width, unit_height);
    const auto destination = frame_texture(unit_width, unit_height);
    velgrane::PassKernel copy(queue(), source, destination, true, {});
    copy.process();
    std::vector<double> device;
    std::vector<double> waiting;
    for (int i = 0; i < count; ++i) {
        timeline::start_recording();
        const auto start = clock_type::now();
        copy.process();
        waiting.push_back(ms(clock_type::now() - start));
        for (const auto& command : timeline::stop_recording()) {
            device.push_back(double(command.end - command.start) * 1e-6);
        }
    }
    return {median(device), median(waiting)};
}

struct Run {
    Size size;
    CopyUnit unit_before;
    CopyUnit unit_after;
    // Device memory held before the first frame: its source and destination, the copy unit's.
    std::uint64_t live_bytes_before = 0;
    std::vector<FrameFigures> frames;
    // The last frame's launches replayed with items that do nothing (launch_replay.h).
    std::vector<velgrane::bench::ReplayFigures> replay;

    double unit_ms() const { return 0.5 * (unit_before.device_ms + unit_after.device_ms); }
};

Run& the_run()
{
    static Run run;
    return run;
}

void copy_benchmark(benchmark::State& state)
{
    for (auto _ : state) {
        const CopyUnit unit = measure_copy_unit(1);
        state.SetIterationTime(unit.device_ms * 1e-3);
    }
}

// Copies beside a frame: each one's device and processor time.
struct BesideCopies {
    std::vector<double> device_ms;
    std::vector<double> cpu_ms;
};

constexpr int copies_beside = 3;
constexpr int replay_repeats = 5;

void copies_beside_frame(velgrane::PassKernel& copy, BesideCopies& into)
{
    for (int i = 0; i < copies_beside; ++i) {
        timeline::start_recording();
        const double cpu = process_cpu_ms();
        copy.process();
        into.cpu_ms.push_back(process_cpu_ms() - cpu);
        double device = 0;
        for (const auto& command : timeline::stop_recording()) {
            device += double(command.end - command.start) * 1e-6;
        }
        into.device_ms.push_back(device);
    }
}

void frame_benchmark(benchmark::State& state)
{
    Run& run = the_run();
    const velgrane::State defaults = velgrane::benchmark::default_benchmark_state();
    const auto source = grid_picture(run.size.width, run.size.height);
    const auto destination = frame_texture(run.size.width, run.size.height);
    velgrane::PassKernel(queue(), source, source, true, {}).process();
    const auto copy_source = grid_picture(unit_width, unit_height);
    const auto copy_destination = frame_texture(unit_width, unit_height);
    velgrane::PassKernel copy(queue(), copy_source, copy_destination, true, {});
    velgrane::set_pass_probe(&probe());
    run.live_bytes_before = counters::snapshot().live_bytes;
    for (auto _ : state) {
        BesideCopies beside;
        velgrane::set_pass_probe(nullptr);
        copies_beside_frame(copy, beside);
        velgrane::set_pass_probe(&probe());
        run.frames.push_back(run_frame(defaults, source, destination));
        velgrane::set_pass_probe(nullptr);
        copies_beside_frame(copy, beside);
        FrameFigures& frame = run.frames.back();
        frame.copy_beside_ms = median(beside.device_ms);
        frame.copy_beside_cpu_ms = median(beside.cpu_ms);
        frame.wall_cu = frame.wall_ms / frame.copy_beside_ms;
        frame.cpu_cu = frame.cpu_ms / frame.copy_beside_cpu_ms;
        for (auto& [tag, pass] : frame.passes) {
            pass.cu = pass.device_ms / frame.copy_beside_ms;
        }
        velgrane::set_pass_probe(&probe());
        state.SetIterationTime(run.frames.back().wall_ms * 1e-3);
        if (run.frames.size() > 1) {
            run.frames[run.frames.size() - 2].timeline.clear();
        }
    }
    velgrane::set_pass_probe(nullptr);
}

// Figures of the frames first..last (1-based), summed, and how many there were.
std::pair<FrameFigures, int> sum_frames(const Run& run, int first, int last)
{
    FrameFigures sum;
    int n = 0;
    for (int i = first; i <= last && i <= static_cast<int>(run.frames.size()); ++i) {
        const FrameFigures& f = run.frames[static_cast<std::size_t>(i - 1)];
        sum.wall_ms += f.wall_ms;
        sum.wall_cu += f.wall_cu;
        sum.cpu_cu += f.cpu_cu;
        sum.cpu_ms += f.cpu_ms;
        sum.copy_beside_ms += f.copy_beside_ms;
        sum.construction_ms += f.construction_ms;
        sum.process_ms += f.process_ms;
        sum.release_ms += f.release_ms;
        sum.wait_ms += f.wait_ms;
        sum.device_ms += f.device_ms;
        sum.work_ms += f.work_ms;
        sum.idle_ms += f.idle_ms;
        sum.commands += f.commands;
        sum.minor_faults += f.minor_faults;
        sum.total += f.total;
        sum.peak_bytes = std::max(sum.peak_bytes, f.peak_bytes);
        for (const auto& [tag, pass] : f.passes) {
            sum.passes[tag] += pass;
        }
        ++n;
    }
    return {sum, n};
}

double mb(double bytes) { return bytes / (1024.0 * 1024.0); }

void print_frame(const Run& run, const char* title, int first, int last)
{
    auto [sum, n] = sum_frames(run, first, last);
    if (n == 0) {
        return;
    }
    const double k = 1.0 / n;
    // Copy units of the copies beside each frame (the load moves during a run); the arithmetic
    // floors are taken at the mean of those copies.
    const double unit = sum.copy_beside_ms * k;
    const double pixels = double(run.size.width) * double(run.size.height);
    const bool unit_size = run.size.width == unit_width && run.size.height == unit_height;
    std::printf("\n%s\n", title);
    std::printf("%-28s %8s %12s %12s %10s %5s %5s %8s %8s %9s %8s %8s %9s %9s\n", "pass (run order)", "launches",
        "texels read", "texels writ", "work items", "tex", "buf", "alloc MB", "host ms", "device ms", "idle ms",
        "cu", "floor cu", "cu/floor");
    double floors_ms = 0;
    double loaded_floors_ms = 0;
    const double slowdown = std::max(1.0, unit * 1e-3 / velgrane::bench::quiet_copy_seconds);
    bool all_floors = true;
    const auto& names = probe().names();
    const auto row = [&](const std::string& name, const PassFigures& p, const PassCost* cost) {
        char read[16] = "";
        char written[16] = "";
        char floor_cu[16] = "";
        char ratio[16] = "";
        if (cost && unit_size) {
            std::snprintf(read, sizeof(read), "%.0fM", cost->fetches() * pixels * 1e-6);
            std::snprintf(written, sizeof(written), "%.0fM", cost->writes() * pixels * 1e-6);
            const double floor_ms = cost->floor_seconds(unit * 1e-3, pixels) * 1e3;
            std::snprintf(floor_cu, sizeof(floor_cu), "%.2f", floor_ms / unit);
            std::snprintf(ratio, sizeof(ratio), "%.2f", p.cu * k / (floor_ms / unit));
        }
        std::printf("%-28s %8.0f %12s %12s %9.1fM %5.0f %5.0f %8.1f %8.2f %9.2f %8.2f %8.2f %9s %9s\n",
            name.c_str(), double(p.launches) * k, read, written, double(p.work_items) * k * 1e-6,
            double(p.textures) * k, double(p.buffers) * k, mb(double(p.bytes) * k), p.host_ms * k, p.device_ms * k,
            p.idle_ms * k, p.cu * k, floor_cu, ratio);
    };
    for (const auto& [tag, pass] : sum.passes) {
        if (tag < 0) {
            continue;
        }
        const std::string& name = names[static_cast<std::size_t>(tag)];
        const PassCost* cost = frame_pass_cost(name, first == 1);
        if (cost) {
            floors_ms += cost->floor_seconds(unit * 1e-3, pixels) * 1e3;
            loaded_floors_ms += cost->floor_seconds(unit * 1e-3, pixels, slowdown) * 1e3;
        } else {
            all_floors = false;
        }
        row(name, pass, cost);
    }
    for (const auto& [tag, name] : std::map<int, const char*>{{tag_construction, "(filter construction)"},
             {tag_between_passes, "(between passes)"}, {tag_waiting_pass, "(waiting pass)"}}) {
        if (const auto found = sum.passes.find(tag); found != sum.passes.end()) {
            row(name, found->second, nullptr);
        }
    }
    const double wall = sum.wall_ms * k;
    const double device = sum.device_ms * k;
    const double host = wall - device;
    const double wall_cu = sum.wall_cu * k;
    std::printf("frame: %.1f ms = %.2f cu (copies beside the frames %.2f ms); device %.1f ms; host overhead %.2f ms"
                " = %.2f %% of the frame\n",
        wall, wall_cu, unit, device, host, 100.0 * host / wall);
    std::printf("  device time is the time in which at least one command ran (%.1f ms of commands' own spans, %.1f ms of"
                " them beside another queue's)\n",
        sum.work_ms * k, (sum.work_ms - sum.device_ms) * k);
    std::printf("  host overhead = device idle between the frame's commands %.2f ms (%.2f %%) + the rest, before the"
                " first command and after the last, %.2f ms (%.2f %%)\n",
        sum.idle_ms * k, 100.0 * sum.idle_ms * k / wall, host - sum.idle_ms * k, 100.0 * (host - sum.idle_ms * k) / wall);
    std::printf("  host: construction %.2f ms, process() %.2f ms, release %.2f ms, waiting pass %.2f ms;"
                " device idle between its commands %.2f ms (%.0f commands, %.3f ms a command)\n",
        sum.construction_ms * k, sum.process_ms * k, sum.release_ms * k, sum.wait_ms * k, sum.idle_ms * k,
        double(sum.commands) * k, sum.commands ? sum.idle_ms / double(sum.commands) : 0.0);
    std::printf("  launches %.0f, textures %.0f, buffers %.0f (%.1f MB made), blocking calls %.0f, peak device "
                "memory %.1f MB, minor page faults %.0f (%.1f MB of memory touched afresh)\n",
        double(sum.total.launches) * k, double(sum.total.textures) * k, double(sum.total.buffers) * k,
        mb(double(sum.total.bytes) * k), double(sum.total.blocking) * k, mb(double(sum.peak_bytes)),
        double(sum.minor_faults) * k, mb(double(sum.minor_faults) * k * double(sysconf(_SC_PAGESIZE))));
    if (unit_size && floors_ms > 0) {
        std::printf("  sum of the passes' floors %.2f cu%s; frame over floors %.2f\n", floors_ms / unit,
            all_floors ? "" : " (passes without figures left out)", wall_cu / (floors_ms / unit));
        std::printf("  with the arithmetic rates slowed as the copy is (%.2f ms here, %.1f ms quiet): floors %.2f cu,"
                    " frame over floors %.2f\n",
            unit, velgrane::bench::quiet_copy_seconds * 1e3, loaded_floors_ms / unit,
            wall_cu / (loaded_floors_ms / unit));
        std::printf("  in processor time over the copies' processor time: frame %.2f cpu cu (%.0f ms), over those"
                    " floors %.2f\n",
            sum.cpu_cu * k, sum.cpu_ms * k, sum.cpu_cu * k / (loaded_floors_ms / unit));
    }
}

void print_run(const Run& run)
{
    const int n = static_cast<int>(run.frames.size());
    std::printf("\n==== %llux%llu, %d frames; copy unit %.2f ms device (%.2f before, %.2f after the frames;"
                " waiting copy %.2f ms host) ====\n",
        static_cast<unsigned long long>(run.size.width), static_cast<unsigned long long>(run.size.height), n,
        run.unit_ms(), run.unit_before.device_ms, run.unit_after.device_ms, run.unit_before.waiting_ms);
    print_frame(run, "first frame (cold caches)", 1, 1);
    if (n >= 2) {
        const int first = n >= 20 ? 11 : 2;
        char title[96];
        std::snprintf(title, sizeof(title), "later frame (mean of frames %d to %d)", first, n);
        print_frame(run, title, first, n);
    }
    // Median over frames first..last (1-based) of a figure of each frame.
    const auto median_of = [&](int first, int last, double (*figure)(const FrameFigures&)) {
        std::vector<double> values;
        for (int i = first; i <= last; ++i) {
            values.push_back(figure(run.frames[static_cast<std::size_t>(i - 1)]));
        }
        return median(values);
    };
    std::printf("\ndevice memory held between frames beyond the frame's own textures: %.1f MB after the first"
                " frame, %.1f MB after the last\n",
        mb(double(run.frames.front().live_bytes_after) - double(run.live_bytes_before)),
        mb(double(run.frames.back().live_bytes_after) - double(run.live_bytes_before)));
    const auto& pool = run.frames.back().pool;
    std::printf("texture pool (bound %.0f MB) after the last frame: %.1f MB idle in %zu textures and %zu buffers,"
                " %.1f MB lent in %zu and %zu; %llu acquisitions served from the shelf, %llu made, %llu released by"
                " bound or age\n",
        mb(double(velgrane::TexturePool::instance().get_capacity())), mb(double(pool.idle_bytes)), pool.idle_textures,
        pool.idle_buffers, mb(double(pool.lent_bytes)), pool.lent_textures, pool.lent_buffers,
        static_cast<unsigned long long>(pool.reused),
        static_cast<unsigned long long>(pool.made), static_cast<unsigned long long>(pool.dropped));
    if (n >= 100) {
        struct Figure {
            const char* label;
            double (*of)(const FrameFigures&);
            const char* unit;
        };
        const Figure figures[] = {
            {"frame time", [](const FrameFigures& f) { return f.wall_ms; }, "ms"},
            {"frame time over the copies' device time", [](const FrameFigures& f) { return f.wall_ms / f.copy_beside_ms; },
                "cu"},
            {"processor time over the copies' processor time",
                [](const FrameFigures& f) { return f.cpu_ms / f.copy_beside_cpu_ms; }, "cpu cu"},
            {"copies beside the frames, device time", [](const FrameFigures& f) { return f.copy_beside_ms; }, "ms"},
        };
        std::printf("drift, median of frames 91-100 against 11-20 (each frame's copies: %d right before it and %d"
                    " right after, their median):\n",
            copies_beside, copies_beside);
        for (const Figure& figure : figures) {
            const double early = median_of(11, 20, figure.of);
            const double late = median_of(91, 100, figure.of);
            std::printf("  %-48s %10.2f %s -> %10.2f %s: %+6.1f %%\n", figure.label, early, figure.unit, late,
                figure.unit, 100.0 * (late / early - 1.0));
        }
        const FrameFigures& f10 = run.frames[9];
        const FrameFigures& f100 = run.frames[99];
        std::printf("memory: device memory held after frame 10 %.1f MB, after frame 100 %.1f MB (%+.1f %%);"
                    " peak resident %.1f MB after 10, %.1f MB after 100 (%+.1f %%); resident now %.1f MB\n",
            mb(double(f10.live_bytes_after)), mb(double(f100.live_bytes_after)),
            100.0 * (double(f100.live_bytes_after) / double(f10.live_bytes_after) - 1.0), f10.hwm_kb_after / 1024.0,
            f100.hwm_kb_after / 1024.0, 100.0 * (double(f100.hwm_kb_after) / double(f10.hwm_kb_after) - 1.0),
            f100.rss_kb_after / 1024.0);
        std::printf("gate cache: %zu gate and %zu perforation images after frame 10, %zu and %zu after frame 100\n",
            f10.gates_cached, f10.perforations_cached, f100.gates_cached, f100.perforations_cached);
        std::printf("texture pool: %.1f MB idle after frame 10, %.1f MB after frame 100; textures made in frames 11-100:"
                    " %llu\n",
            mb(double(f10.pool.idle_bytes)), mb(double(f100.pool.idle_bytes)),
            static_cast<unsigned long long>(f100.pool.made - f10.pool.made));
    } else {
        std::printf("\ndrift and memory growth: need 100 frames (this run has %d)\n", n);
    }
    // What runs outside the chain's passes, by name, in the last frame.
    std::map<std::string, int> outside;
    for (const auto& command : run.frames.back().timeline) {
        if (command.tag < 0) {
            const char* where = command.tag == tag_construction ? "construction"
                : command.tag == tag_waiting_pass                ? "waiting pass"
                                                                 : "between passes";
            ++outside[command.name + " (" + where + ")"];
        }
    }
    if (!outside.empty()) {
        std::printf("commands of the last frame outside the chain's passes:");
        for (const auto& [name, count] : outside) {
            std::printf(" %s x%d;", name.c_str(), count);
        }
        std::printf("\n");
    }
    if (!run.replay.empty()) {
        std::printf("the last frame's %zu launches replayed back to back on its queue, each with its shape (median of"
                    " %d):\n",
            std::count_if(run.frames.back().timeline.begin(), run.frames.back().timeline.end(),
                [](const timeline::Command& c) { return c.dimensions > 0; }),
            replay_repeats);
        const FrameFigures& last = run.frames.back();
        const double commands = std::max<double>(1.0, double(last.commands));
        std::printf("  %-52s device idle %.3f ms a command, busy %.3f ms\n", "the frame itself", last.idle_ms / commands,
            last.device_ms / commands);
        for (const auto& form : run.replay) {
            if (form.recorded) {
                std::printf("  %-52s device idle %.3f ms a launch, busy %.3f ms, host %.3f ms\n", form.form.c_str(),
                    form.idle_per_launch_ms, form.device_per_launch_ms, form.wall_per_launch_ms);
            } else if (form.wall_per_launch_ms == 0) {
                std::printf("  %s\n", form.form.c_str());
            } else {
                std::printf("  %-52s                                           host %.3f ms\n",
                    form.form.c_str(), form.wall_per_launch_ms);
            }
        }
    }
    std::printf("load average: ");
    std::fflush(stdout);
    if (std::ifstream load("/proc/loadavg"); load) {
        std::string line;
        std::getline(load, line);
        std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
}

bool& list_timeline()
{
    static bool list = false;
    return list;
}

// The last frame's commands by start time, each with the device idle since the latest end of
// those before it (0 where it began beside another).
void print_timeline(const FrameFigures& frame, const std::vector<std::string>& names)
{
    std::vector<const timeline::Command*> order;
    for (const auto& command : frame.timeline) {
        order.push_back(&command);
    }
    std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->start < b->start; });
    std::printf("\nthe last frame's commands (device order)\n%-28s %-44s %9s %9s\n", "pass", "command", "idle ms",
        "span ms");
    std::uint64_t reached = order.empty() ? 0 : order.front()->start;
    for (const timeline::Command* command : order) {
        const double idle = command->start > reached ? double(command->start - reached) * 1e-6 : 0.0;
        reached = std::max(reached, command->end);
        const std::string pass = command->tag == tag_construction ? "(filter construction)"
            : command->tag == tag_waiting_pass                    ? "(waiting pass)"
            : command->tag == tag_between_passes                  ? "(between passes)"
            : command->tag >= 0 && static_cast<std::size_t>(command->tag) < names.size()
            ? names[static_cast<std::size_t>(command->tag)]
            : "?";
        std::printf("%-28s %-44s %9.3f %9.3f\n", pass.c_str(), command->name.c_str(), idle,
            double(command->end - command->start) * 1e-6);
    }
}

// Runs one size in this process: the copy unit, the frames, the copy unit again.
int run_size(const Size& size, int argc, char** argv)
{
    counters::set_enabled(true);
    velgrane::default_wait_until_completed = false;
    Run& run = the_run();
    run.size = size;
    run.unit_before = measure_copy_unit(15);
    benchmark::Initialize(&argc, argv);
    const std::string name = "default frame " + std::to_string(size.width) + "x" + std::to_string(size.height);
    benchmark::RegisterBenchmark("copy 1920x1080", copy_benchmark)
        ->Iterations(15)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name.c_str(), frame_benchmark)
        ->Iterations(size.frames)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    run.unit_after = measure_copy_unit(15);
    if (run.frames.empty()) {
        return 0;
    }
    // The bloom is the mixer's branch beside the halation: both read the mixer's source, and the
    // mixer's last launch joins them; its first launch is its resample.
    const auto& names = probe().names();
    const auto mixer = std::find(names.begin(), names.end(), "HalationBloomMixer");
    const velgrane::bench::Branch bloom{static_cast<int>(mixer - names.begin()), "kernel_box_average"};
    run.replay = velgrane::bench::replay_launches(queue(), run.frames.back().timeline, replay_repeats, bloom);
    print_run(run);
    if (list_timeline()) {
        print_timeline(run.frames.back(), names);
    }
    return 0;
}

bool parse_size(const std::string& text, Size& size)
{
    unsigned long long w = 0;
    unsigned long long h = 0;
    if (std::sscanf(text.c_str(), "%llux%llu", &w, &h) != 2 || w == 0 || h == 0) {
        return false;
    }
    size.width = w;
    size.height = h;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int frames = 100;
    int uhd_frames = 12;
    std::string sizes = "1920x1080,3840x2160";
    std::vector<char*> rest{argv[0]};
    // A pass whose rows are missing from the shared table stops the bench before its long run.
    frame_pass_cost("");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--frames=", 0) == 0) {
            frames = std::max(1, std::atoi(arg.c_str() + 9));
        } else if (arg.rfind("--uhd-frames=", 0) == 0) {
            uhd_frames = std::max(1, std::atoi(arg.c_str() + 13));
        } else if (arg.rfind("--sizes=", 0) == 0) {
            sizes = arg.substr(8);
        } else if (arg == "--timeline") {
            list_timeline() = true;
        } else if (arg.rfind("--pool-mb=", 0) == 0) {
            velgrane::TexturePool::instance().set_capacity(std::strtoull(arg.c_str() + 10, nullptr, 10) << 20);
        } else {
            rest.push_back(argv[i]);
        }
    }
    std::vector<Size> runs;
    for (std::size_t at = 0; at <= sizes.size();) {
        const std::size_t comma = std::min(sizes.find(',', at), sizes.size());
        Size size{};
        if (!parse_size(sizes.substr(at, comma - at), size)) {
            std::fprintf(stderr, "frame_profile_bench: bad size in --sizes=%s\n", sizes.c_str());
            return 2;
        }
        size.frames = size.width * size.height > unit_width * unit_height ? uhd_frames : frames;
        runs.push_back(size);
        at = comma + 1;
    }
    int status = 0;
    for (const Size& size : runs) {
        std::fflush(stdout);
        // A process per size: its first frame finds every process-wide cache empty.
        const pid_t child = fork();
        if (child < 0) {
            std::perror("fork");
            return 1;
        }
        if (child == 0) {
            int child_argc = static_cast<int>(rest.size());
            std::vector<char*> child_argv = rest;
            child_argv.push_back(nullptr);
            int code = 1;
            try {
                code = run_size(size, child_argc, child_argv.data());
            } catch (const std::exception& e) {
                std::fprintf(stderr, "frame_profile_bench: %s\n", e.what());
            }
            std::fflush(stdout);
            std::_Exit(code);
        }
        int child_status = 0;
        waitpid(child, &child_status, 0);
        if (!WIFEXITED(child_status) || WEXITSTATUS(child_status) != 0) {
            status = 1;
        }
    }
    return status;
}
