#include "engine/benchmark_store.h"

#include "engine/processor.h"

#include <algorithm>
#include <string>
#include <utility>

namespace velgrane::benchmark {

bool state::accept_start(const action_t& action)
{
    if (!action.is(action_kind::processing, action_status::request) || closing) {
        return false;
    }
    std::lock_guard lock(store_mutex);
    bool idle = false;
    if (!is_processing.compare_exchange_strong(idle, true)) {
        return false;
    }
    ++accepted_runs;
    return true;
}

bool state::accept_stop(const action_t& action)
{
    if (!action.is(action_kind::stop, action_status::request)) {
        return false;
    }
    std::lock_guard lock(store_mutex);
    if (!is_processing) {
        return false;
    }
    stop_aimed_at = accepted_runs;
    return true;
}

void state::start_processing()
{
    std::unique_lock lock(store_mutex);
    if (devices.empty()) {
        lock.unlock();
        emit_error({"start benchmark processing", "", Error(603, "GPU devices are unavailable...")});
        is_processing = false;
        emit_action(action_kind::processing, action_status::done);
        return;
    }
    const std::uint64_t this_run = accepted_runs;
    if (stop_aimed_at == this_run || closing) {
        is_processing = false;
        lock.unlock();
        emit_action(action_kind::processing, action_status::cancelled);
        return;
    }

    std::unique_ptr<Processor> previous;
    try {
        const std::int32_t frames = qos_levels[static_cast<std::size_t>(qos_index)].frames;
        const std::size_t count = resolutions.size();
        auto next = std::make_unique<Processor>(selected_device, frames, processing_state, resolutions);
        next->on_progress = [this, frames, count](const std::string& id, std::int32_t i, std::int32_t t,
                                Processor::FrameTime duration) { on_progress(id, i, t, duration, frames, count); };
        next->on_error = [this](const Error& e) { on_processing_error(e); };
        next->on_cancelled = [this] { on_cancelled(); };
        next->on_finished = [this](std::unique_ptr<Hardware> record) { on_finished(std::move(record)); };
        previous = std::exchange(processor, std::move(next));
        processor_run = this_run;
    } catch (const std::exception& e) {
        // Without this the flag would stay set and no later start could be accepted.
        lock.unlock();
        emit_error({"start benchmark processing", "", Error(400, e.what())});
        is_processing = false;
        emit_action(action_kind::processing, action_status::done);
        return;
    }
    Processor* running = processor.get();
    run_in_progress = true;
    lock.unlock();
    previous.reset();

    try {
        running->process();
    } catch (...) {
        // The processor guards every resolution; only a failing store callback gets here, and
        // the run must still end so that the flag and the waiters are released.
        is_processing = false;
        std::string text = "unknown exception";
        try {
            throw;
        } catch (const std::exception& e) {
            text = e.what();
        } catch (...) {
        }
        emit_error({"hardware benchmark processing exception", "", Error(400, text)});
        emit_action(action_kind::processing, action_status::done);
    }

    lock.lock();
    run_in_progress = false;
    run_returned.notify_all();
}

void state::stop_processing()
{
    {
        std::lock_guard lock(store_mutex);
        // A run that has not built its processor yet sees the aim when it starts and cancels.
        if (is_processing && stop_aimed_at == accepted_runs && processor && processor_run == accepted_runs) {
            processor->stop();
        }
    }
    emit_action(action_kind::stop, action_status::done);
}

void state::on_progress(const std::string& resolution_id, std::int32_t frame, std::int32_t overall,
    std::chrono::microseconds duration, std::int32_t frames, std::size_t count)
{
    progress_t progress;
    progress.resolution_id = resolution_id;
    progress.frame_percent = static_cast<float>(frame) / static_cast<float>(frames - 1) * 100.0f;
    const auto total_frames = static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(frames);
    progress.total_percent = static_cast<float>(overall) / (static_cast<float>(total_frames) - 1.0f) * 100.0f;
    // The rate of this one frame, from its microseconds: a truncated millisecond would make
    // every fast frame a 0.
    progress.fps = duration.count() > 0 ? static_cast<float>(1e6 / static_cast<double>(duration.count())) : 0.0f;
    {
        std::lock_guard lock(store_mutex);
        progress.device = selected_device;
    }
    progress_subject.on_next(progress);
}

void state::on_processing_error(const Error& error)
{
    emit_error({"hardware benchmark processing exception", "", error});
}

void state::on_cancelled()
{
    is_processing = false;
    emit_action(action_kind::processing, action_status::cancelled);
}

void state::on_finished(std::unique_ptr<Hardware> record)
{
    {
        std::lock_guard lock(store_mutex);
        is_processing = false;
        // The new run takes the place of the previous local entry, found by identity: a
        // service record that happens to share its name or id stays as it is.
        std::shared_ptr<Hardware> local(std::move(record));
        auto previous = std::find(hardware_list.begin(), hardware_list.end(), current_hardware);
        if (current_hardware && previous != hardware_list.end()) {
            *previous = local;
        } else {
            hardware_list.push_back(local);
        }
        current_hardware = std::move(local);
    }
    hardware_list_subject.on_next(sorted_hardware_list());
    emit_action(action_kind::processing, action_status::done);
}

} // namespace velgrane::benchmark
