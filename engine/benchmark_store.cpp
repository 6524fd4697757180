#include "engine/benchmark_store.h"

#include "engine/processor.h"
#include "gpu/device_cache.h"
#include "gpu/function.h"
#include "gpu/texture_pool.h"

#include <nlohmann/json.hpp>

namespace velgrane::benchmark {

State default_benchmark_state()
{
    State s;
    s.print_options.enabled = true;
    s.print_options.color_head.enabled = true;
    s.grain_options.enabled = true;
    s.input.ca_reduction.enabled = true;
    s.input.developer.enabled = true;
    s.halation_options.enabled = true;
    s.bloom_options.enabled = true;
    s.film_damage.enabled = true;
    s.overscan.enabled = true;
    s.film_compression.enabled = true;
    s.vignette_options.enabled = true;
    s.film_breath.enabled = true;
    s.gate_weave.enabled = true;
    return s;
}

state& state::instance()
{
    static state store;
    return store;
}

state::state()
    : processing_state(default_benchmark_state())
    // Every level renders at least 10 frames: the progress arithmetic divides by frames - 1.
    , qos_levels{{"Fast", 10}, {"Normal", 50}, {"Full Gas", 100}}
{
    // The device cache is made first, on the thread that makes the store, so it outlives the
    // store and the OpenCL runtime starts on a thread that lives as long as the process: the
    // runtime installs a signal stack on its first thread, which a short-lived worker would
    // pull down at its exit. A failure here is reported by the container handling, which asks
    // again.
    try {
        gpu_device_cache::instance();
    } catch (const std::exception&) {
    }
}

state::~state()
{
    stop_and_wait_for_run();
    for (const auto& subscription : subscriptions) {
        subscription.unsubscribe();
    }
    processor.reset();
}

void state::run(std::int32_t index)
{
    device_index = index;
    const auto keep = [this](rx::subscription s) { subscriptions.push_back(std::move(s)); };

    // First and without a scheduler, so that the file is written inside the push of the path.
    keep(result_path_subject.get_observable().subscribe([this](const std::string& path) { write_result_file(path); }));

    keep(state_subject.get_observable().observe_on(rx::event_loop()).subscribe([this](const State& s) { set_state(s); }));

    // A worker of its own: the handling waits on the service for as long as its calls take,
    // and settings pushed meanwhile must not queue behind it on a shared pool thread.
    keep(container_subject.get_observable()
             .observe_on(rx::new_thread())
             .filter([](const container_t& c) { return !c.id.empty(); })
             .subscribe([this](const container_t& c) { update_container(c); }));

    keep(device_subject.get_observable().observe_on(rx::event_loop()).subscribe([this](const device_t& d) { set_device(d); }));
    keep(qos_subject.get_observable().observe_on(rx::event_loop()).subscribe([this](const qos_t& q) { set_qos(q); }));
    // The hardware id, name and publish choice and the upload request share one worker, which
    // also runs the upload: an upload sends exactly the values pushed before its request.
    const auto upload_worker = rx::new_thread().create_worker();
    const rx::scheduler upload_line([upload_worker] { return upload_worker; });
    keep(hardware_id_subject.get_observable().observe_on(upload_line).subscribe(
        [this](const std::string& id) { set_hardware_id(id); }));
    keep(hardware_name_subject.get_observable().observe_on(upload_line).subscribe(
        [this](const std::string& name) { set_hardware_name(name); }));
    keep(published_subject.get_observable().observe_on(upload_line).subscribe([this](bool p) { set_published(p); }));

    keep(action_subject.get_observable()
             .observe_on(rx::event_loop())
             .filter([this](const action_t& a) { return accept_stop(a); })
             .subscribe([this](const action_t&) { stop_processing(); }));

    // Upload and publish changes, each on a worker of its own for the same reason as the
    // container handling; each handles its requests one after the other.
    keep(action_subject.get_observable()
             .filter([](const action_t& a) { return a.is(action_kind::upload, action_status::request); })
             .observe_on(upload_line)
             .subscribe([this](const action_t&) { rpc_upload_hardware(get_hardware(), is_published); }));
    keep(hardware_update_publish_subject.get_observable()
             .observe_on(rx::new_thread())
             .subscribe([this](const hardware_update_publish_t& u) { rpc_update_hardware(u.id, u.published); }));

    // Accepted or dropped on the pushing thread, so a start during a run never queues behind it.
    keep(action_subject.get_observable()
             .filter([this](const action_t& a) { return accept_start(a); })
             .observe_on(rx::new_thread())
             .subscribe([this](const action_t&) { start_processing(); }));
}

void state::shutdown()
{
    if (shut_down.exchange(true)) {
        return;
    }
    stop_and_wait_for_run();
    rx::shutdown();
    std::unique_ptr<Processor> released;
    {
        std::lock_guard lock(store_mutex);
        released = std::move(processor);
    }
    released.reset();
    // The last passes are gone, so every pooled texture is idle; it goes back while the device
    // cache still lives.
    TexturePool::instance().clear();
    release_shared_programs();
}

void state::stop_and_wait_for_run()
{
    closing = true;
    std::unique_lock lock(store_mutex);
    is_processing = false;
    if (processor) {
        processor->stop();
    }
    run_returned.wait(lock, [this] { return !run_in_progress; });
}

void state::push_container(const container_t& container) const
{
    container_subject.on_next(container);
}

void state::emit_action(std::int32_t kind, std::int32_t status) const
{
    std::lock_guard lock(action_order);
    action_subject.on_next(action_t{status, kind});
}

void state::emit_error(const error_t& error) const
{
    error_subject.on_next(error);
}

std::unique_ptr<Hardware> state::get_hardware() const
{
    std::lock_guard lock(store_mutex);
    if (!current_hardware) {
        return nullptr;
    }
    // Through the record's JSON form, so the copy shares nothing with the store.
    auto copy = std::make_unique<Hardware>();
    copy->from_json(Hardware::to_json(*current_hardware));
    return copy;
}

std::vector<Resolution> state::get_resolutions() const
{
    std::lock_guard lock(store_mutex);
    return resolutions;
}

std::vector<const void*> state::get_devices() const
{
    std::lock_guard lock(store_mutex);
    return devices;
}

std::int32_t state::get_selected_index() const
{
    std::lock_guard lock(store_mutex);
    return selected_index;
}

const void* state::get_selected_device() const
{
    std::lock_guard lock(store_mutex);
    return selected_device;
}

const std::vector<state::qos_level>& state::get_qos_levels() const
{
    return qos_levels;
}

std::int32_t state::get_qos_index() const
{
    std::lock_guard lock(store_mutex);
    return qos_index;
}

bool state::get_published() const
{
    return is_published;
}

} // namespace velgrane::benchmark
