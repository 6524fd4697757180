/*
 * Replays the kernel launches of a recorded frame in several ways and reports idle, wall and
 * device time per launch for each way. replay_launches keeps the commands that are launches,
 * measures the busy kernel's speed, then runs each available form once per round and takes medians
 * over the rounds. Plain forms send small launches through Function or straight to the runtime;
 * busy forms give each launch about its recorded duration and vary the queues and dependencies.
 * Recording starts after the main queue is drained and stops after the replay has finished its
 * queues, so a sample holds one form's commands. idle_ms and branch_range need only a command
 * list.
 */
#include "bench/frame/launch_replay.h"

#include "gpu/function.h"
#include "gpu/memory_holder.h"

#ifndef CL_USE_DEPRECATED_OPENCL_1_2_APIS
#define CL_USE_DEPRECATED_OPENCL_1_2_APIS
#endif
#include <CL/cl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <type_traits>
#include <stdexcept>

extern "C" {
// The source is handed to OpenCL with this explicit length, so the array is not scanned for a
// terminator.
extern const char bench_frame_launch_replay_cl[];
extern const std::uint32_t bench_frame_launch_replay_cl_len;
}

namespace velgrane::bench {

namespace {

constexpr const char* library = "bench/frame/launch_replay.cl";
constexpr const char* kernel_name = "kernel_launch_replay";
constexpr const char* busy_kernel_name = "kernel_launch_replay_busy";
// Argument 1 of the replay kernel on both the Function path and the raw path, so the two launch
// with the same value.
constexpr std::uint32_t never = 0xffffffffu;

// Takes its own copy because it sorts. An even count averages the middle two, so {1, 2, 4, 9}
// gives 3. The list must hold at least one value, since an empty one has no middle to read.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The replay kernel built straight from its source on the queue's context, so the runtime-only
// forms share nothing with the program's launch path.
class RawKernel {
public:
    // Arguments 0 and 1 are set once here and stay bound for every launch. The busy kernel also
    // takes argument 2, so set_steps has to run before its first enqueue. The context and device
    // come from a query that adds no reference, so the destructor releases only what is created
    // here.
    RawKernel(cl_command_queue queue, const char* name)
    {
        cl_context context = nullptr;
        cl_device_id device = nullptr;
        clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof(context), &context, nullptr);
        clGetCommandQueueInfo(queue, CL_QUEUE_DEVICE, sizeof(device), &device, nullptr);
        const char* source = bench_frame_launch_replay_cl;
        const std::size_t length = bench_frame_launch_replay_cl_len;
        cl_int code = CL_SUCCESS;
        program_ = clCreateProgramWithSource(context, 1, &source, &length, &code);
        if (code != CL_SUCCESS || clBuildProgram(program_, 1, &device, "", nullptr, nullptr) != CL_SUCCESS) {
            throw std::runtime_error("launch replay: the replay kernel does not build");
        }
        kernel_ = clCreateKernel(program_, name, &code);
        out_ = clCreateBuffer(context, CL_MEM_READ_WRITE, sizeof(std::uint32_t), nullptr, &code);
        if (!kernel_ || !out_) {
            throw std::runtime_error("launch replay: no replay kernel");
        }
        clSetKernelArg(kernel_, 0, sizeof(out_), &out_);
        clSetKernelArg(kernel_, 1, sizeof(never), &never);
    }
    ~RawKernel()
    {
        clReleaseMemObject(out_);
        clReleaseKernel(kernel_);
        clReleaseProgram(program_);
    }
    RawKernel(const RawKernel&) = delete;
    RawKernel& operator=(const RawKernel&) = delete;

    void set_steps(std::uint32_t steps) const { clSetKernelArg(kernel_, 2, sizeof(steps), &steps); }

    // Enqueues one launch of `launch`'s shape after `waits`; `event` receives its event when given.
    void enqueue(cl_command_queue queue, const timeline::Command& launch, const std::vector<cl_event>& waits = {},
        cl_event* event = nullptr) const
    {
        std::size_t global[3];
        std::size_t local[3];
        // One zero among the three local sizes hands the whole local size to the runtime, since
        // OpenCL takes either a full local size or a null pointer.
        bool runtime_local = false;
        for (int i = 0; i < 3; ++i) {
            global[i] = launch.global[i];
            local[i] = launch.local[i];
            runtime_local = runtime_local || launch.local[i] == 0;
        }
        const cl_uint dimensions = std::max(1u, launch.dimensions);
        // OpenCL rejects a non-null wait list with a count of zero, hence the null pointer when
        // there is nothing to wait for.
        if (clEnqueueNDRangeKernel(queue, kernel_, dimensions, nullptr, global, runtime_local ? nullptr : local,
                static_cast<cl_uint>(waits.size()), waits.empty() ? nullptr : waits.data(), event)
            != CL_SUCCESS) {
            throw std::runtime_error("launch replay: a launch of the frame's shape fails");
        }
    }

private:
    cl_program program_ = nullptr;
    cl_kernel kernel_ = nullptr;
    cl_mem out_ = nullptr;
};

enum class Form {
    launch_path,
    runtime,
    runtime_flushed,
    runtime_unrecorded,
    runtime_busy,
    out_of_order_chain,
    out_of_order_free,
    two_queues_alternate,
    two_queues_branch
};

// Relies on the order of Form: runtime_busy and everything after it use the busy kernel. A new
// plain form must go before runtime_busy, a new busy one after it.
bool is_busy(Form form) { return form >= Form::runtime_busy; }

// A second queue on the first's context and device, or nullptr when the device refuses its
// properties.
cl_command_queue queue_beside(cl_command_queue queue, cl_command_queue_properties properties)
{
    cl_context context = nullptr;
    cl_device_id device = nullptr;
    clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof(context), &context, nullptr);
    clGetCommandQueueInfo(queue, CL_QUEUE_DEVICE, sizeof(device), &device, nullptr);
    cl_command_queue_properties supported = 0;
    clGetDeviceInfo(device, CL_DEVICE_QUEUE_PROPERTIES, sizeof(supported), &supported, nullptr);
    // With properties of 0 this test always passes, which is how the plain in-order second queue
    // is requested.
    if ((supported & properties) != properties) {
        return nullptr;
    }
    cl_int code = CL_SUCCESS;
    cl_command_queue made = clCreateCommandQueue(context, device, properties, &code);
    return code == CL_SUCCESS ? made : nullptr;
}

struct QueueRelease {
    void operator()(cl_command_queue queue) const { clReleaseCommandQueue(queue); }
};
using QueueHandle = std::unique_ptr<std::remove_pointer_t<cl_command_queue>, QueueRelease>;

// The events a replay keeps until its launches are done.
class Events {
public:
    Events() = default;
    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;
    ~Events()
    {
        for (cl_event event : events_) {
            clReleaseEvent(event);
        }
    }
    // Hands out a slot for the runtime to write an event into. The slot belongs to this object,
    // which releases it on destruction. A deque keeps earlier slots in place as it grows at the
    // end, so pointers already handed out stay valid.
    cl_event* next()
    {
        events_.push_back(nullptr);
        return &events_.back();
    }

private:
    std::deque<cl_event> events_;
};

// Multiply-add steps a launch's items run so that it lasts about as long as the recorded one, at
// the device's rate measured by `calibrate`.
std::uint32_t busy_steps(const timeline::Command& launch, double ns_per_item_step)
{
    const double items = double(launch.global[0]) * double(launch.global[1]) * double(launch.global[2]);
    const double steps = double(launch.end - launch.start) / (items * ns_per_item_step);
    // The upper limit bounds the work of one launch and also keeps the value inside the range of
    // the integer it is cast to.
    return static_cast<std::uint32_t>(std::clamp(steps, 0.0, 1e7));
}

// Device time of an item-step with every core at work: one wide launch of the busy kernel.
double calibrate(cl_command_queue queue, const RawKernel& busy)
{
    constexpr std::uint32_t steps = 2000;
    timeline::Command wide;
    wide.dimensions = 2;
    wide.global[0] = 1920;
    wide.global[1] = 1088;
    wide.local[0] = 16;
    wide.local[1] = 16;
    busy.set_steps(steps);
    std::vector<double> ns;
    for (int i = 0; i < 3; ++i) {
        timeline::start_recording();
        busy.enqueue(queue, wide);
        // The launch has to be complete before the recording stops, because its start and end
        // times are what is measured.
        clFinish(queue);
        for (const auto& command : timeline::stop_recording()) {
            // 1920 x 1088 items of 2000 steps make 4,177,920,000 item-steps, so a launch of
            // 4,177,920 ns yields 0.001 ns. The divisor repeats the global size set above and must
            // change with it.
            ns.push_back(double(command.end - command.start) / (1920.0 * 1088.0 * steps));
        }
    }
    return median(ns);
}

} // namespace

// Sums the gaps in which no command ran, in milliseconds from nanosecond times. Commands may
// overlap or come from different queues; time before the first start and after the last end is not
// counted. An empty list gives 0.
double idle_ms(const std::vector<timeline::Command>& commands)
{
    std::vector<const timeline::Command*> order;
    for (const auto& command : commands) {
        order.push_back(&command);
    }
    std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->start < b->start; });
    double idle = 0;
    if (!order.empty()) {
        std::uint64_t reached = order.front()->end;
        for (const timeline::Command* command : order) {
            if (command->start > reached) {
                idle += double(command->start - reached) * 1e-6;
            }
            // Keeps the latest end so far, as a command that starts later may end sooner. With
            // commands at 0-10, 2-6 and 15-20 the gap is 15 - 10 = 5; taking the end of the
            // previous command would make it 9.
            reached = std::max(reached, command->end);
        }
    }
    return idle;
}

// Returns a half-open index range: from the first launch with the branch's tag and first kernel
// name up to, but not including, the last launch with that tag. That last launch is the one that
// joins the branch. With tags A, P, P, P, P, B and the first kernel at index 2, the result is {2,
// 4}: launches 2 and 3 are the branch and 4 joins it.
std::pair<std::size_t, std::size_t> branch_range(const std::vector<timeline::Command>& launches, const Branch& branch)
{
    std::size_t begin = launches.size();
    std::size_t last = launches.size();
    for (std::size_t i = 0; i < launches.size(); ++i) {
        if (launches[i].tag != branch.tag) {
            continue;
        }
        if (begin == launches.size() && launches[i].name == branch.first_kernel) {
            begin = i;
        }
        last = i;
    }
    // Covers a missing tag, a missing first kernel and a first kernel that is itself the last
    // launch. The pair {0, 0} means no branch, and callers can test the end alone because a real
    // range ends above 0.
    if (begin >= last || last == launches.size()) {
        return {0, 0};
    }
    return {begin, last};
}

std::vector<ReplayFigures> replay_launches(
    const void* command_queue, const std::vector<timeline::Command>& frame, int repeats, const Branch& branch)
{
    std::vector<timeline::Command> launches;
    for (const auto& command : frame) {
        // Commands without dimensions are not kernel launches. Dropping them here lets every later
        // index, including the branch range, refer to launches only.
        if (command.dimensions > 0) {
            launches.push_back(command);
        }
    }
    if (launches.empty()) {
        return {};
    }
    auto queue = static_cast<cl_command_queue>(const_cast<void*>(command_queue));
    const RawKernel raw(queue, kernel_name);
    const RawKernel busy(queue, busy_kernel_name);
    // Measured once before the rounds, so that all busy forms derive their step counts from the
    // same rate.
    const double ns_per_item_step = calibrate(queue, busy);
    Function function(command_queue, kernel_name, false, library);
    const auto out = MemoryHolder::Make(command_queue, nullptr, sizeof(std::uint32_t), 1);
    const QueueHandle out_of_order(queue_beside(queue, CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE));
    const QueueHandle second(queue_beside(queue, 0));
    const auto [branch_begin, branch_end] = branch_range(launches, branch);
    // The launch the branch's own first launch waits for: the last one before its pass.
    std::size_t fork = branch_begin;
    while (fork > 0 && launches[fork - 1].tag == branch.tag) {
        --fork;
    }

    // Lists the queues a form uses, which are also the ones flushed and finished at its end. It is
    // called only for forms that passed the availability check, so none of the handles is null.
    const auto queues_of = [&](Form form) -> std::vector<cl_command_queue> {
        if (form == Form::out_of_order_chain || form == Form::out_of_order_free) {
            return {out_of_order.get()};
        }
        if (form == Form::two_queues_alternate || form == Form::two_queues_branch) {
            return {queue, second.get()};
        }
        return {queue};
    };
    const auto replay = [&](Form form) {
        const std::vector<cl_command_queue> queues = queues_of(form);
        Events events;
        // Plain copies of the event handles, indexed by launch; ownership stays with `events`.
        // Entries remain null for launches that nothing waits for.
        std::vector<cl_event> done(launches.size(), nullptr);
        for (std::size_t i = 0; i < launches.size(); ++i) {
            const auto& launch = launches[i];
            if (form == Form::launch_path) {
                const auto size = [&](const std::uint64_t* v, std::uint64_t zero_as) {
                    return CommandEncoder::Size{v[0] ? v[0] : zero_as, v[1] ? v[1] : zero_as, v[2] ? v[2] : zero_as};
                };
                function.execute(size(launch.global, 1), size(launch.local, 1), [&](CommandEncoder& encoder) {
                    encoder.set(out, 0);
                    encoder.set(never, 1);
                });
                continue;
            }
            if (!is_busy(form)) {
                raw.enqueue(queue, launch);
                if (form == Form::runtime_flushed) {
                    clFlush(queue);
                }
                continue;
            }
            // The runtime captures argument values at enqueue, so one kernel object can be given a
            // new step count for each launch without disturbing those already queued.
            busy.set_steps(busy_steps(launch, ns_per_item_step));
            std::vector<cl_event> waits;
            cl_command_queue on = queues.front();
            cl_event* event = nullptr;
            // The out-of-order queue gives no ordering by itself, so each launch waits for the
            // event of the one before. The form without dependencies matches none of these cases
            // and enqueues with no waits.
            if (form == Form::out_of_order_chain) {
                if (i > 0) {
                    waits.push_back(done[i - 1]);
                }
                event = events.next();
            } else if (form == Form::two_queues_alternate) {
                on = queues[i % 2];
            } else if (form == Form::two_queues_branch) {
                const bool on_branch = i >= branch_begin && i < branch_end;
                on = queues[on_branch ? 1 : 0];
                // One wait at the fork is enough: the second queue is in order, so the rest of the
                // branch follows its first launch.
                if (i == branch_begin && fork > 0) {
                    waits.push_back(done[fork - 1]);
                }
                // The join runs on the first queue and waits for the branch's last launch, which
                // in an in-order queue implies all of the branch.
                if (i == branch_end && branch_end > branch_begin) {
                    waits.push_back(done[branch_end - 1]);
                }
                // Must name exactly the launches that the two waits above refer to. Otherwise a
                // null event would end up in a wait list and the enqueue would fail.
                const bool waited_for = (fork > 0 && i == fork - 1) || i == branch_end - 1;
                event = waited_for ? events.next() : nullptr;
            }
            busy.enqueue(on, launch, waits, event);
            done[i] = event ? *event : nullptr;
        }
        // All queues are flushed before any is finished. The first queue may hold a launch that
        // waits for one on the second, and finishing it while the second is still unsubmitted
        // could block for ever.
        for (cl_command_queue q : queues) {
            clFlush(q);
        }
        for (cl_command_queue q : queues) {
            clFinish(q);
        }
    };

    const std::pair<Form, const char*> forms[] = {{Form::launch_path, "the program's launch path"},
        {Form::runtime, "the runtime alone"}, {Form::runtime_flushed, "the runtime alone, a flush after each"},
        {Form::runtime_unrecorded, "the runtime alone, no events"},
        {Form::runtime_busy, "the runtime alone, items busy as long as the frame's"},
        {Form::out_of_order_chain, "busy, out-of-order queue, a chain of events"},
        {Form::out_of_order_free, "busy, out-of-order queue, no dependencies"},
        {Form::two_queues_alternate, "busy, two in-order queues, dealt alternately"},
        {Form::two_queues_branch, "busy, two in-order queues, a branch forked and joined"}};
    // The forms take turns within each round, so a load that changes during the replay weighs on
    // every form alike.
    struct Samples {
        std::vector<double> idle, wall, device;
    };
    // Tells whether a form can run on this device and frame. It is asked again when the figures
    // are built, so a form skipped in the rounds never reaches the medians with empty samples.
    const auto available = [&](Form form) {
        if (form == Form::out_of_order_chain || form == Form::out_of_order_free) {
            return out_of_order != nullptr;
        }
        if (form == Form::two_queues_alternate || form == Form::two_queues_branch) {
            return second != nullptr && (form != Form::two_queues_branch || branch_end > 0);
        }
        return true;
    };
    // Runs parallel to `forms`: entry f holds the samples of form f, one per round.
    std::vector<Samples> samples(std::size(forms));
    for (int r = 0; r < repeats; ++r) {
        for (std::size_t f = 0; f < std::size(forms); ++f) {
            const Form form = forms[f].first;
            if (!available(form)) {
                continue;
            }
            const bool recorded = form != Form::runtime_unrecorded;
            // Drains earlier work so that it counts neither in the wall time nor in the recording
            // of this form.
            clFinish(queue);
            if (recorded) {
                timeline::start_recording();
            }
            const auto start = std::chrono::steady_clock::now();
            replay(form);
            // The replay returns only after its queues have finished, so the wall time covers both
            // enqueueing and execution.
            samples[f].wall.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (recorded) {
                const auto commands = timeline::stop_recording();
                samples[f].idle.push_back(idle_ms(commands));
                // A plain sum of durations: commands that overlap on two queues or on an
                // out-of-order queue are each counted in full, so this can exceed the wall time.
                double busy_ms = 0;
                for (const auto& command : commands) {
                    busy_ms += double(command.end - command.start) * 1e-6;
                }
                samples[f].device.push_back(busy_ms);
            }
        }
    }
    std::vector<ReplayFigures> figures;
    const double n = double(launches.size());
    for (std::size_t f = 0; f < std::size(forms); ++f) {
        const auto& [form, name] = forms[f];
        if (!available(form)) {
            // Unavailable forms still get a row, so the result has one entry per form in the order
            // of `forms`.
            figures.push_back({std::string(name) + " (not available)", 0, 0, 0, false});
            continue;
        }
        const bool recorded = form != Form::runtime_unrecorded;
        const Samples& s = samples[f];
        // Medians are taken over whole replays and then divided by the launch count, so 0.6 ms of
        // idle time over 300 launches reads as 0.002 ms. The unrecorded form has only wall
        // samples; its other two figures are set to 0 without calling median, and the last field
        // marks them as not measured.
        figures.push_back({name, recorded ? median(s.idle) / n : 0.0, median(s.wall) / n,
            recorded ? median(s.device) / n : 0.0, recorded});
    }
    return figures;
}

} // namespace velgrane::bench
