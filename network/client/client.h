#pragma once

#include "gpu/core/error.h"
#include "network/catalogue/camera_references.h"
#include "network/client/api_url.h"
#include "network/records/hardware.h"
#include "network/records/resolution.h"
#include "src/camera/profile_info.h"
#include "src/film/profile_info.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velgrane::network {

namespace impl {
class ClientContainer;
}

// The handle through which the benchmark store talks to the service. Every operation runs at
// once on the calling thread, blocking it for each request (at most the time-out), and returns
// its value or the Error of the first step that failed; nothing escapes as an exception.
class Client : public std::enable_shared_from_this<Client> {
public:
    // Writes the URL line (api_url_line) to standard output. An Error when the user container
    // cannot be opened (400 with its text).
    static Expected<std::shared_ptr<Client>> make(const std::string& service_url, const std::string& container_id,
        const std::string& api_private_key, const std::string& client_name, std::int64_t timeout_seconds);

    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Uses the token kept in the user container, asking the service to confirm it when check is
    // set; asks for a new token when there is none, it cannot be read back, or the service said
    // false. One login at a time per container, across clients and processes.
    Expected<std::shared_ptr<Client>> login(bool check);
    Expected<std::shared_ptr<Client>> set_user_info();
    Expected<std::vector<benchmark::Resolution>> get_benchmark_resolutions();
    Expected<std::vector<benchmark::Hardware>> get_benchmark_list(bool all);
    Expected<Client*> upload_hardware_benchmark(const benchmark::Hardware& hardware, bool is_published);
    Expected<Client*> update_hardware_benchmark(const std::string& id, bool is_published);

    // The profile catalogue; each record's download address comes back signed for this client.
    Expected<camera::References> get_camera_references();
    Expected<std::vector<camera::ProfileInfo>> get_camera_profile_list();
    Expected<std::vector<common::profile::ProfileInfo>> get_film_profile_list();
    Expected<std::vector<common::profile::ProfileInfo>> get_print_profile_list();

    const ApiUrl& api_url() const noexcept { return api_url_; }

private:
    Client(ApiUrl api_url, std::shared_ptr<impl::ClientContainer> container);

    template <typename Record>
    Expected<std::vector<Record>> get_profile_list(const std::string& method);

    const ApiUrl api_url_;
    const std::shared_ptr<impl::ClientContainer> container_;
    std::mutex login_mutex_;
};

} // namespace velgrane::network
