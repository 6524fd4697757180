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

Error not_connected() { return Error(400, "The benchmark service is not connected"); }

} // namespace

std::shared_ptr<network::Client> state::service_client() const
{
    std::lock_guard lock(store_mutex);
    return client;
}

void state::rpc_retrieve_resolutions()
{
    const Error failure = guarded([this]() -> Error {
        const auto service = service_client();
        if (!service) {
            return not_connected();
        }
        const auto logged_in = service->login(true);
        if (!logged_in) {
            return logged_in.error();
        }
        const auto informed = (*logged_in)->set_user_info();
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
    if (failure) {
        emit_error({"get resolutions", "", failure});
        emit_action(action_kind::container, action_status::failed);
        return;
    }
    rpc_retrieve_prepared_benchmarks();
}

void state::rpc_retrieve_prepared_benchmarks()
{
    hardware_list_t sorted;
    State processing;
    const Error failure = guarded([&]() -> Error {
        const auto service = service_client();
        if (!service) {
            return not_connected();
        }
        const auto logged_in = service->login(true);
        if (!logged_in) {
            return logged_in.error();
        }
        const auto received = (*logged_in)->get_benchmark_list(true);
        if (!received) {
            return received.error();
        }
        std::lock_guard lock(store_mutex);
        hardware_list = network::merge_benchmarks(current_hardware, *received);
        sorted = sorted_copy_locked();
        processing = processing_state;
        return Error();
    });
    if (failure) {
        emit_error({"get benchmarks", "", failure});
        emit_action(action_kind::container, action_status::failed);
        return;
    }
    hardware_list_subject.on_next(sorted);
    emit_action(action_kind::container, action_status::done);
    state_subject.on_next(processing);
}

void state::rpc_upload_hardware(std::unique_ptr<Hardware> hardware, bool published)
{
    const Error failure = guarded([&]() -> Error {
        if (!hardware) {
            return Error(400, "There is no benchmark result to upload");
        }
        const auto service = service_client();
        if (!service) {
            return not_connected();
        }
        const auto logged_in = service->login(true);
        if (!logged_in) {
            return logged_in.error();
        }
        const auto uploaded = (*logged_in)->upload_hardware_benchmark(*hardware, published);
        return uploaded ? Error() : uploaded.error();
    });
    if (failure) {
        emit_error({"upload benchmark", "", failure});
        emit_action(action_kind::upload, action_status::failed);
        return;
    }
    emit_action(action_kind::upload, action_status::done);
    rpc_retrieve_prepared_benchmarks();
}

void state::rpc_update_hardware(const std::string& id, bool published)
{
    const Error failure = guarded([&]() -> Error {
        const auto service = service_client();
        if (!service) {
            return not_connected();
        }
        const auto logged_in = service->login(true);
        if (!logged_in) {
            return logged_in.error();
        }
        const auto updated = (*logged_in)->update_hardware_benchmark(id, published);
        return updated ? Error() : updated.error();
    });
    if (failure) {
        emit_error({"update benchmark", "", failure});
        emit_action(action_kind::update, action_status::failed);
        return;
    }
    emit_action(action_kind::update, action_status::done);
    rpc_retrieve_prepared_benchmarks();
}

} // namespace velgrane::benchmark
