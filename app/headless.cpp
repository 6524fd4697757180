#include "app/headless.h"

#include "engine/benchmark_store.h"
#include "gpu/device_cache.h"

#include <iomanip>
#include <limits>
#include <sstream>
#include <utility>

namespace velgrane::app {

namespace {

using store_t = benchmark::state;
using benchmark::Hardware;

// A failed resolution is recorded as such in the result; the run goes on, and so does the wait.
bool ends_the_run(const store_t::error_t& error)
{
    return error.title != "hardware benchmark processing exception";
}

// What is wrong with a run whose result file was written: no resolution measured, or the
// resolutions that failed (a failed one has no frames). Empty when every one was measured.
std::string measurement_fault(const Hardware* record)
{
    if (record == nullptr || record->measurement.empty()) {
        return "no resolution was measured";
    }
    std::string failed;
    std::size_t count = 0;
    for (const auto& [id, measurement] : record->measurement) {
        if (measurement.count == 0) {
            failed += (count++ == 0 ? "\"" : ", \"") + id + "\"";
        }
    }
    if (count == 0) {
        return {};
    }
    return std::to_string(count) + " of " + std::to_string(record->measurement.size()) + " resolutions failed: " + failed;
}

std::string progress_line(const store_t::progress_t& p)
{
    std::ostringstream line;
    line << "progress: " << std::fixed << std::setprecision(3) << std::setw(5) << p.total_percent << "%, "
         << std::setw(5) << p.fps << "fps";
    return line.str();
}

} // namespace

HeadlessRun::HeadlessRun(benchmark::state& store, ProgramSettings settings, OutputLines& lines)
    : store_(store), settings_(std::move(settings)), lines_(lines)
{
}

HeadlessRun::~HeadlessRun()
{
    for (const auto& s : subscriptions_) {
        s.unsubscribe();
    }
}

int HeadlessRun::wait(std::chrono::seconds timeout)
{
    if (!semaphore_.wait_for(timeout)) {
        return wait_timed_out;
    }
    return outcome_.load();
}

void HeadlessRun::settle(int code)
{
    int unset = -1;
    outcome_.compare_exchange_strong(unset, code);
    semaphore_.notify();
}

void HeadlessRun::subscribe()
{
    const auto keep = [this](rx::subscription s) { subscriptions_.push_back(std::move(s)); };

    keep(store_.error_subject.get_observable().subscribe([this](const store_t::error_t& e) {
        lines_.err("Velgrane Benchmark error: " + e.error.message());
        if (ends_the_run(e)) {
            settle(run_failed);
        }
    }));

    // Progress and the two steps at the end share one serial worker: the frames' lines are
    // queued before the run's end is, so they are all out before the result line.
    auto worker = rx::event_loop().create_worker();
    const rx::scheduler serial([worker] { return worker; });

    keep(store_.progress_subject.get_observable().observe_on(serial).subscribe([this](const store_t::progress_t& p) {
        if (!settings_.verbose) {
            return;
        }
        if (p.total_percent < std::numeric_limits<float>::epsilon()) {
            lines_.out("progress on: " + device::get_name(p.device));
        }
        lines_.out(progress_line(p));
    }));

    keep(store_.action_subject.get_observable()
             .observe_on(serial)
             .filter([](const store_t::action_t& a) {
                 return a.is(store_t::action_kind::processing, store_t::action_status::done);
             })
             .subscribe([this](const store_t::action_t&) { store_.result_path_subject.on_next(settings_.output_path); }));

    keep(store_.action_subject.get_observable()
             .observe_on(serial)
             .filter([](const store_t::action_t& a) {
                 return a.is(store_t::action_kind::result_file, store_t::action_status::done);
             })
             .subscribe([this](const store_t::action_t&) {
                 if (settings_.verbose) {
                     lines_.out("result file: " + settings_.output_path);
                 }
                 // The file records failed resolutions too; the run still did not succeed.
                 const std::string fault = measurement_fault(store_.get_hardware().get());
                 if (!fault.empty()) {
                     lines_.err("Velgrane Benchmark error: " + fault);
                     settle(run_failed);
                     return;
                 }
                 settle(result_written);
             }));

    keep(store_.action_subject.get_observable()
             .filter([](const store_t::action_t& a) {
                 return a.is(store_t::action_kind::container, store_t::action_status::done);
             })
             .subscribe([this](const store_t::action_t&) {
                 store_.emit_action(store_t::action_kind::processing, store_t::action_status::request);
             }));
}

void cl_run(HeadlessRun& run)
{
    run.subscribe();
    run.store_.push_container({run.settings_.container_id, run.settings_.library_path});
}

} // namespace velgrane::app
