/*
 * Publishes whole files in two steps: the bytes go to a temporary beside the target and are
 * flushed, then the finished temporary is either renamed over the target or linked to its name.
 * Both publishing calls share the writing step and differ in what happens when the target exists:
 * rename replaces it, link gives way. The other functions prepare folders, read a file back and
 * supply random bytes, retrying calls that a signal interrupted.
 */
#include "platform/private_files.h"

#include "platform/stale_temporaries.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velgrane::platform {
namespace {

Error system_error(const std::string& what, int error)
{
    return {400, what + ": " + std::strerror(error)};
}

// Writes the bytes to a new 0600 file beside path and returns its name, flushed to disk.
Expected<std::string> write_temporary(const std::string& path, std::span<const std::uint8_t> bytes)
{
    // A name that a later start recognises as this program's, should the write be cut short.
    std::string temporary = temporary_pattern(path);
    // mkostemp fills the six X characters in place, so from here on the string holds the real name
    // of a file that did not exist before.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(system_error(path, errno));
    }
    int error = 0;
    // A write may accept only part of the bytes, so the loop continues from done; an interrupted
    // call (EINTR) is simply repeated.
    for (std::size_t done = 0; done < bytes.size() && !error;) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    if (!error && ::fsync(fd) != 0) {
        error = errno;
    }
    // close can still report a failed write, so it counts as a failure, but an earlier error is
    // kept because it is the cause.
    if (::close(fd) != 0 && !error) {
        error = errno;
    }
    if (error) {
        ::unlink(temporary.c_str());
        return std::unexpected(system_error(path, error));
    }
    return temporary;
}

} // namespace

Error make_private_directories(const std::string& path)
{
    if (path.empty()) {
        return system_error(path, ENOENT);
    }
    // The search starts at 1 to skip a leading slash: "/a/b" creates "/a" first, then "/a/b" when
    // no further slash is found.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string prefix = path.substr(0, end);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return system_error(prefix, errno);
        }
        if (end == std::string::npos) {
            break;
        }
    }
    // EEXIST above also occurs when a plain file has the name, so the final path is checked to be
    // a folder.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return system_error(path, errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return system_error(path, ENOTDIR);
    }
    return {};
}

Error replace_file(const std::string& path, std::span<const std::uint8_t> bytes)
{
    const Expected<std::string> temporary = write_temporary(path, bytes);
    if (!temporary) {
        return temporary.error();
    }
    if (::rename(temporary->c_str(), path.c_str()) != 0) {
        // errno is saved first because unlink may overwrite it.
        const int error = errno;
        ::unlink(temporary->c_str());
        return system_error(path, error);
    }
    return {};
}

Expected<bool> create_file_once(const std::string& path, std::span<const std::uint8_t> bytes)
{
    const Expected<std::string> temporary = write_temporary(path, bytes);
    if (!temporary) {
        return std::unexpected(temporary.error());
    }
    // link() never replaces: the first process to publish its file wins.
    const int linked = ::link(temporary->c_str(), path.c_str());
    // On success the content now has two names, and removing the temporary one leaves the
    // published file in place.
    const int error = errno;
    ::unlink(temporary->c_str());
    if (linked == 0) {
        return true;
    }
    if (error == EEXIST) {
        return false;
    }
    return std::unexpected(system_error(path, error));
}

Error random_bytes(std::span<std::uint8_t> out)
{
    for (std::size_t done = 0; done < out.size();) {
        // getrandom may return fewer bytes than asked for, so the rest is requested until the span
        // is full.
        const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return system_error("random source", errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

Expected<std::optional<std::vector<std::uint8_t>>> read_file(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            // An empty optional means there is no file; an existing empty file gives an empty
            // vector instead.
            return std::optional<std::vector<std::uint8_t>>();
        }
        return std::unexpected(system_error(path, errno));
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            return std::unexpected(system_error(path, error));
        }
        if (n == 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

} // namespace velgrane::platform
