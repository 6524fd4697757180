/*
 * Runs the exchanges with the benchmark service on the calling thread, each as one chain: take the
 * store's client, log in, call the service, and where data comes back, keep it in the store under
 * store_mutex. The mutex is not held during a service call, and actions and subjects are notified
 * after it is released. Fetching the resolutions goes on to fetch the benchmark list, and a
 * successful upload or update fetches that list again, so the stored list follows the service.
 */
#include "engine/benchmark_store.h"

#include "network/chains/merge_benchmarks.h"
#include "network/client/client.h"

#include <exception>
#include <utility>

namespace velgrane::benchmark {
namespace {

// Runs the steps of a chain; whatever they throw becomes Error 400, so a chain always ends with
// a done or a failed action and the interface is never left waiting.
template <typename Steps>
Error guarded(Steps&& steps) noexcept
{
    try {
        return steps();
    } catch (const std::exception& e) {
        return Error(400, e.what());
    } catch (...) {
        return Error(400, "unknown exception");
    }
}

// The first step of every chain: the store's client, logged in.
Expected<std::shared_ptr<network::Client>> logged_in(const std::shared_ptr<network::Client>& service)
{
    if (!service) {
        return unexpected_error(400, "The benchmark service is not connected");
    }
    return service->login(true);
}

// Runs a chain's steps; a failure is reported under the chain's title with a failed action of
// its kind. True when every step succeeded.
template <typename Steps>
bool run_chain(const state& store, const char* title, std::int32_t kind, Steps&& steps)
{
    // The steps have run to their end before this returns, so the callers' lambdas may capture
    // locals by reference. The error goes out before the failed action.
    const Error failure = guarded(std::forward<Steps>(steps));
    if (failure) {
        store.emit_error({title, "", failure});
        store.emit_action(kind, state::action_status::failed);
    }
    return !failure;
}

} // namespace

std::shared_ptr<network::Client> state::service_client() const
{
    // The copied pointer keeps the client alive through a chain even if the store's own pointer is
    // replaced meanwhile.
    std::lock_guard lock(store_mutex);
    return client;
}

void state::rpc_retrieve_resolutions()
{
    const bool succeeded = run_chain(*this, "get resolutions", action_kind::container, [this]() -> Error {
        const auto service = logged_in(service_client());
        if (!service) {
            return service.error();
        }
        const auto informed = (*service)->set_user_info();
        if (!informed) {
            return informed.error();
        }
        auto received = (*informed)->get_benchmark_resolutions();
        if (!received) {
            return received.error();
        }
        std::lock_guard lock(store_mutex);
        resolutions = std::move(*received);
        return Error();
    });
    if (!succeeded) {
        return;
    }
    // No done action is emitted here: the container request ends with the done or failed action of
    // this second chain.
    rpc_retrieve_prepared_benchmarks();
}

void state::rpc_retrieve_prepared_benchmarks()
{
    hardware_list_t sorted;
    State processing;
    const bool succeeded = run_chain(*this, "get benchmarks", action_kind::container, [&]() -> Error {
        const auto service = logged_in(service_client());
        if (!service) {
            return service.error();
        }
        const auto received = (*service)->get_benchmark_list(true);
        if (!received) {
            return received.error();
        }
        std::lock_guard lock(store_mutex);
        hardware_list = network::merge_benchmarks(current_hardware, *received);
        // List and state are copied under the same lock as the merge, so what is published after
        // it belongs to one moment.
        sorted = sorted_copy_locked();
        processing = processing_state;
        return Error();
    });
    if (!succeeded) {
        return;
    }
    hardware_list_subject.on_next(sorted);
    emit_action(action_kind::container, action_status::done);
    state_subject.on_next(processing);
}

void state::rpc_upload_hardware(std::unique_ptr<Hardware> hardware, bool published)
{
    const bool succeeded = run_chain(*this, "upload benchmark", action_kind::upload, [&]() -> Error {
        // Checked inside the chain, so that a missing result also ends in an error and a failed
        // upload action.
        if (!hardware) {
            return Error(400, "There is no benchmark result to upload");
        }
        const auto service = logged_in(service_client());
        if (!service) {
            return service.error();
        }
        const auto uploaded = (*service)->upload_hardware_benchmark(*hardware, published);
        return uploaded ? Error() : uploaded.error();
    });
    if (!succeeded) {
        return;
    }
    // Done is emitted before the refresh: if the list then cannot be fetched, that is reported as
    // a container failure and the upload still counts as done.
    emit_action(action_kind::upload, action_status::done);
    rpc_retrieve_prepared_benchmarks();
}

void state::rpc_update_hardware(const std::string& id, bool published)
{
    const bool succeeded = run_chain(*this, "update benchmark", action_kind::update, [&]() -> Error {
        const auto service = logged_in(service_client());
        if (!service) {
            return service.error();
        }
        const auto updated = (*service)->update_hardware_benchmark(id, published);
        return updated ? Error() : updated.error();
    });
    if (!succeeded) {
        return;
    }
    emit_action(action_kind::update, action_status::done);
    rpc_retrieve_prepared_benchmarks();
}

} // namespace velgrane::benchmark
