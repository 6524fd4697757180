/*
 * Takes a pushed container through a fixed order of stages: user container, kernel cache folder,
 * device list and selection, service client, then the resolution retrieval. What a stage produces
 * for the store is written under store_mutex, and that lock is released before anything is emitted
 * or the next stage starts. A failed user container, device lookup or client ends the handling
 * with an error record, so no later stage works without its result. A device index that matches
 * nothing is reported too, but the handling goes on.
 */
#include "engine/benchmark_store.h"

#include "gpu/device_cache.h"
#include "gpu/program_cache_dir.h"
#include "network/client/client.h"
#include "network/client/service_settings.h"
#include "platform/user.h"

#include <chrono>
#include <exception>
#include <thread>

namespace velgrane::benchmark {
namespace {

// Profile databases read-only, preference store writable.
constexpr int container_flags = platform::UserHolder::film_databases_read_only | platform::UserHolder::camera_database_read_only;
constexpr std::int64_t service_timeout_seconds = 60;
constexpr auto pause_before_retrieval = std::chrono::milliseconds(500);

// The type behind an exception_ptr can only be reached by throwing it again and catching it here.
// The pointer must not be null; give_up passes on what current_exception() returned inside a catch
// block.
std::string exception_text(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace

void state::update_container(const container_t& container)
{
    emit_action(action_kind::container, action_status::request);

    // What the user container, the device cache or the client throw ends the handling with an
    // error the interface can show, rather than the worker.
    const auto give_up = [this](std::exception_ptr failure) {
        emit_error({"update container", "", Error(400, exception_text(std::move(failure)))});
        emit_action(action_kind::container, action_status::failed);
    };

    std::shared_ptr<platform::User> opened;
    try {
        opened = std::make_shared<platform::User>(container.id, container_flags);
    } catch (...) {
        give_up(std::current_exception());
        return;
    }
    {
        // The container is opened before the lock is taken, so other threads that need the store
        // do not wait for it.
        std::lock_guard lock(store_mutex);
        user = opened;
    }

    const std::string cache_folder = opened->get_container_path() + "/opencl_cache";
    opencl::set_cache_dir(cache_folder);
    if (check_file_access(cache_folder, 6)) {
        // Without the folder the program builds its kernels anew at each start; nothing more.
        static_cast<void>(create_directories(cache_folder));
    }

    std::vector<const void*> listed;
    const void* default_device = nullptr;
    try {
        auto& cache = gpu_device_cache::instance();
        listed = cache.get_device_list();
        default_device = cache.get_default_device();
    } catch (...) {
        give_up(std::current_exception());
        return;
    }
    if (listed.empty()) {
        {
            std::lock_guard lock(store_mutex);
            devices.clear();
        }
        emit_error({"update container", "", Error(300, "No one GPU device is available...")});
        return;
    }

    bool selected = false;
    {
        std::lock_guard lock(store_mutex);
        devices = listed;
        for (std::size_t position = 0; position < devices.size(); ++position) {
            // The sign is tested first, so a negative index never reaches the cast to size_t,
            // where -1 would become a huge position. With three devices, index 1 picks the second,
            // index 3 matches none, and -1 picks the entry whose pointer equals the default
            // device.
            const bool chosen = device_index < 0 ? devices[position] == default_device
                                                 : position == static_cast<std::size_t>(device_index);
            if (chosen) {
                selected_device = devices[position];
                selected_index = static_cast<std::int32_t>(position);
                selected = true;
                break;
            }
        }
    }
    // Reached without a match, this reports only an index that was asked for; a default device
    // absent from the list passes without an error.
    if (!selected && device_index >= 0) {
        emit_error({"device index", "",
            Error(300, plain_error_string("No one GPU device is available with the specified index %i", device_index))});
    }

    auto made = network::Client::make(network::service_api_url(), container.id, network::client_api_key(), "",
        service_timeout_seconds);
    // The result holds either a client or an error, so it is tested before it is dereferenced
    // below.
    if (!made) {
        emit_error({"update container", "", made.error()});
        emit_action(action_kind::container, action_status::failed);
        return;
    }
    {
        std::lock_guard lock(store_mutex);
        client = std::move(*made);
    }

    // No lock is held during this half second, so only the thread running the handler is delayed.
    std::this_thread::sleep_for(pause_before_retrieval);
    rpc_retrieve_resolutions();
}

} // namespace velgrane::benchmark
