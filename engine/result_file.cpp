#include "engine/result_file.h"

#include "engine/benchmark_store.h"
#include "platform/user.h"
#include "state/json_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace velgrane::benchmark {
namespace {

Error write_all(int descriptor, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(descriptor, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Error(400, std::error_code(errno, std::generic_category()).message());
        }
        written += static_cast<std::size_t>(n);
    }
    return Error();
}

std::string temporary_name(const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

} // namespace

Error replace_file(const std::string& path, const std::string& text)
{
    if (path.empty()) {
        return Error(400, "empty path");
    }
    const std::string temporary = temporary_name(path);
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return Error(400, std::error_code(errno, std::generic_category()).message());
    }
    Error error = write_all(descriptor, text);
    if (!error && ::fsync(descriptor) != 0) {
        error = Error(400, std::error_code(errno, std::generic_category()).message());
    }
    if (::close(descriptor) != 0 && !error) {
        error = Error(400, std::error_code(errno, std::generic_category()).message());
    }
    if (!error && std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = Error(400, std::error_code(errno, std::generic_category()).message());
    }
    if (error) {
        ::unlink(temporary.c_str());
    }
    return error;
}

void state::write_result_file(const std::string& path)
{
    const std::unique_ptr<Hardware> hardware = get_hardware();
    std::shared_ptr<platform::User> container;
    {
        std::lock_guard lock(store_mutex);
        container = user;
    }
    if (!hardware || !container) {
        return;
    }
    emit_action(action_kind::result_file, action_status::request);

    State processing;
    {
        std::lock_guard lock(store_mutex);
        processing = processing_state;
    }
    // The document is complete in memory before the file is touched; any failure on the way
    // leaves an existing file as it was.
    Error failure;
    std::string text;
    try {
        std::ostringstream state_text;
        Error state_error;
        failure = save_json(processing, state_error, state_text, *container);
        if (!failure) {
            nlohmann::json document = nlohmann::json::object();
            document["timestamp"] = static_cast<std::int64_t>(std::time(nullptr));
            document["benchmark"] = Hardware::to_json(*hardware);
            document["state"] = nlohmann::json::parse(state_text.str(), nullptr, true, false);
            text = document.dump(4, ' ', false, nlohmann::json::error_handler_t::strict);
        }
    } catch (const std::exception& e) {
        failure = Error(400, e.what());
    }
    if (!failure) {
        failure = replace_file(path, text);
    }
    if (failure) {
        emit_error({"file error", "", Error(400, plain_error_string("%s could not be written", path.c_str()))});
        emit_action(action_kind::result_file, action_status::failed);
        return;
    }
    emit_action(action_kind::result_file, action_status::done);
}

} // namespace velgrane::benchmark
