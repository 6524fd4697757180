#pragma once

#include "engine/events.h"
#include "network/records/hardware.h"
#include "network/records/resolution.h"
#include "rx/subject.h"
#include "state/state.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velgrane {

namespace platform {
class User;
}
namespace network {
class Client;
}

namespace benchmark {

class Processor;

// The benchmark store: the one object through which the entry, the interface, the service
// chains and the benchmark run talk. Producers push into its subjects; its handlers, wired by
// run, are never called directly.
class state {
public:
    using action_kind = events::action_kind;
    using action_status = events::action_status;
    using action_t = events::action_t;
    using container_t = events::container_t;
    using device_t = events::device_t;
    using qos_t = events::qos_t;
    using progress_t = events::progress_t;
    using error_t = events::error_t;
    using hardware_update_publish_t = events::hardware_update_publish_t;
    using qos_level = events::qos_level;
    using hardware_list_t = std::vector<std::shared_ptr<Hardware>>;

    // The process-wide store, made on first use.
    static state& instance();

    state();
    // Stops a run in progress and returns once it has left the device, then cuts the store's
    // own subscriptions, so no handler runs on a destroyed store.
    ~state();
    state(const state&) = delete;
    state& operator=(const state&) = delete;

    // Subscribes every handler; called once, before anything is pushed.
    void run(std::int32_t device_index);

    // The ordered end of the engine: stop the run and wait for it, end every worker of the
    // reactive layer, then let the processor give its queue back while the device cache still
    // lives. The entry and the window's Close button call it; calling it again does nothing.
    void shutdown();

    void push_container(const container_t& container) const;
    void emit_action(std::int32_t kind, std::int32_t status) const;
    void emit_error(const error_t& error) const;

    // A copy that shares nothing with the store; empty before the first finished run.
    std::unique_ptr<Hardware> get_hardware() const;
    std::vector<Resolution> get_resolutions() const;
    // New copies, ascending by score; records without a score (NaN) come first.
    hardware_list_t sorted_hardware_list() const;
    std::vector<const void*> get_devices() const;
    std::int32_t get_selected_index() const;
    // Null while no device is selected (the default device was not in the list).
    const void* get_selected_device() const;
    const std::vector<qos_level>& get_qos_levels() const;
    std::int32_t get_qos_index() const;
    bool get_published() const;

    rx::subject<error_t> error_subject;
    rx::subject<container_t> container_subject;
    rx::subject<action_t> action_subject;
    rx::subject<progress_t> progress_subject;
    rx::subject<device_t> device_subject;
    rx::subject<qos_t> qos_subject;
    rx::subject<State> state_subject;
    rx::subject<std::string> hardware_id_subject;
    rx::subject<std::string> hardware_name_subject;
    rx::subject<bool> published_subject;
    rx::subject<hardware_update_publish_t> hardware_update_publish_subject;
    rx::subject<std::string> result_path_subject;
    rx::subject<hardware_list_t> hardware_list_subject;

private:
    friend struct store_test_access;

    // Settings handlers.
    void set_state(const State& value);
    void set_device(const device_t& value);
    void set_qos(const qos_t& value);
    void set_hardware_id(const std::string& value);
    void set_hardware_name(const std::string& value);
    void set_published(bool value);

    // Run control.
    bool accept_start(const action_t& action);
    // On the pushing thread: whether a stop request finds a run, which it then aims at.
    bool accept_stop(const action_t& action);
    void start_processing();
    void stop_processing();
    void on_progress(const std::string& resolution_id, std::int32_t frame, std::int32_t overall,
        std::chrono::microseconds duration, std::int32_t frames, std::size_t resolutions);
    void on_processing_error(const Error& error);
    void on_cancelled();
    void on_finished(std::unique_ptr<Hardware> record);

    // Container handler: opens the user container, selects the device, makes the service
    // client and runs the retrieval, all on the container chain's own worker.
    void update_container(const container_t& container);

    // Service chains. Each reports only through the subjects: its results and a done action,
    // or an error record under its title and a failed action, whatever went wrong.
    void rpc_retrieve_resolutions();
    void rpc_retrieve_prepared_benchmarks();
    void rpc_upload_hardware(std::unique_ptr<Hardware> hardware, bool published);
    void rpc_update_hardware(const std::string& id, bool published);
    std::shared_ptr<network::Client> service_client() const;

    // Result file writer, inside the push of the path.
    void write_result_file(const std::string& path);

    // Sets the stop flag of a run in progress and waits until the run has returned.
    void stop_and_wait_for_run();
    hardware_list_t sorted_copy_locked() const;

    std::shared_ptr<platform::User> user;
    // Written by the container handler and read by the upload and update chains on their own
    // workers, so both go through store_mutex.
    std::shared_ptr<network::Client> client;
    State processing_state;
    std::atomic<bool> is_processing{false};
    std::atomic<bool> is_published{false};
    std::int32_t device_index = -1;
    std::vector<const void*> devices;
    const void* selected_device = nullptr;
    std::int32_t selected_index = 0;
    const std::vector<qos_level> qos_levels;
    std::int32_t qos_index = 2;
    std::vector<Resolution> resolutions;
    hardware_list_t hardware_list;
    // The local measurement. The measurement list holds this very record; no service record
    // is ever merged into it.
    std::shared_ptr<Hardware> current_hardware;
    std::unique_ptr<Processor> processor;
    mutable std::mutex store_mutex;
    // Every action reaches every subscriber before the next one is delivered: a run that ends at
    // once would otherwise push its end before its request has reached the later subscribers.
    // Recursive, as an observer may push an action from inside its call.
    mutable std::recursive_mutex action_order;
    // Runs are numbered as they are accepted. A stop request is aimed at the run in progress when
    // it is made, so one that is carried out late leaves a later run alone. The running flag is
    // cleared only by the run itself, when it ends. All three under store_mutex.
    std::uint64_t accepted_runs = 0;
    std::uint64_t stop_aimed_at = 0;
    std::uint64_t processor_run = 0;

    // Whether the processing worker is inside a run; the destructor and shutdown wait on it.
    bool run_in_progress = false;
    std::condition_variable run_returned;
    std::vector<rx::subscription> subscriptions;
    // Set when the store begins to end: no further run is accepted.
    std::atomic<bool> closing{false};
    std::atomic<bool> shut_down{false};
};

// The default processing state of a run: the defaults with thirteen modules switched on.
State default_benchmark_state();

} // namespace benchmark
} // namespace velgrane
