#include "engine/result_file.h"

#include "engine/benchmark_store.h"
#include "platform/user.h"
#include "state/json_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <optional>
#include <string_view>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace velgrane::benchmark {
namespace {

Error system_error(int error)
{
    return Error(400, std::error_code(error, std::generic_category()).message());
}

Error write_all(int descriptor, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(descriptor, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return system_error(errno);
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

// The folder part of a path, "." for a bare name.
std::string folder_of(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Where a symbolic link chain ends, also when its last target does not exist yet.
Expected<std::string> link_target(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            return errno == ENOENT ? Expected<std::string>(path) : std::unexpected(system_error(errno));
        }
        if (!S_ISLNK(info.st_mode)) {
            return path;
        }
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) {
            return std::unexpected(system_error(errno));
        }
        target.resize(static_cast<std::size_t>(n));
        path = target.starts_with('/') ? target : folder_of(path) + "/" + target;
    }
    return std::unexpected(system_error(ELOOP));
}

// A device, a pipe or another file that is not a regular one is written as it stands: replacing
// it would put a plain file in its place (/dev/null, a FIFO a reader waits on).
Error write_in_place(const std::string& path, const std::string& text)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return system_error(errno);
    }
    Error error = write_all(descriptor, text);
    if (::close(descriptor) != 0 && !error) {
        error = system_error(errno);
    }
    return error;
}

// The process's own open descriptor named by a path such as /dev/stdout or /dev/fd/3. Written
// through that descriptor, the document goes where the stream goes, after what was written to
// it before; opening the name anew would start at offset 0 or replace a redirected file.
std::optional<int> descriptor_named(const std::string& path)
{
    if (path == "/dev/stdout") {
        return 1;
    }
    if (path == "/dev/stderr") {
        return 2;
    }
    for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!path.starts_with(prefix)) {
            continue;
        }
        int descriptor = -1;
        const char* first = path.data() + prefix.size();
        const char* last = path.data() + path.size();
        const auto [end, failure] = std::from_chars(first, last, descriptor);
        if (failure == std::errc() && end == last && first != last) {
            return descriptor;
        }
    }
    return std::nullopt;
}

Error replace_regular_file(const std::string& path, const std::string& text)
{
    const std::string temporary = temporary_name(path);
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return system_error(errno);
    }
    Error error = write_all(descriptor, text);
    if (!error && ::fsync(descriptor) != 0) {
        error = system_error(errno);
    }
    if (::close(descriptor) != 0 && !error) {
        error = system_error(errno);
    }
    if (!error && std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = system_error(errno);
    }
    if (error) {
        ::unlink(temporary.c_str());
    }
    return error;
}

} // namespace

Error replace_file(const std::string& path, const std::string& text)
{
    if (path.empty()) {
        return Error(400, "empty path");
    }
    if (const auto descriptor = descriptor_named(path)) {
        if (::fcntl(*descriptor, F_GETFD) < 0) {
            return system_error(errno);
        }
        return write_all(*descriptor, text);
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return system_error(EISDIR);
        }
        if (!S_ISREG(info.st_mode)) {
            return write_in_place(path, text);
        }
    } else if (errno != ENOENT) {
        return system_error(errno);
    }
    // A link is followed: the file it leads to is replaced in its own folder, the link stays.
    const Expected<std::string> target = link_target(path);
    if (!target) {
        return target.error();
    }
    return replace_regular_file(*target, text);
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
        emit_error({"file error", "",
            Error(400, plain_error_string("%s could not be written: %s", path.c_str(), failure.message().c_str()))});
        emit_action(action_kind::result_file, action_status::failed);
        return;
    }
    emit_action(action_kind::result_file, action_status::done);
}

} // namespace velgrane::benchmark
