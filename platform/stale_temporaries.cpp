/*
 * Names temporary files after the process that writes them, and uses that name later to clear away
 * what dead processes left behind. A sweep reads the process id back out of each entry's name and
 * removes the entry only when that process is gone and the file is a regular one that has been
 * quiet long enough. The name builder and the parser must agree on the format, or leftovers are no
 * longer recognised.
 */
#include "platform/stale_temporaries.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <sys/stat.h>
#include <unistd.h>

namespace velgrane::platform {
namespace {

// These must match what temporary_pattern writes: the marker, and six characters for the X places.
constexpr std::string_view marker = ".tmp-";
constexpr std::size_t random_part = 6;
constexpr std::time_t settle_seconds = 60;

// The writer's process id when the name has the pattern.
pid_t writer_of(std::string_view name)
{
    // The last marker counts, as the target's own name may contain one. For
    // "a.xml.tmp-4321-aB3dE9" the rest is "4321-aB3dE9": the dash is at 4, six characters follow
    // it, and the result is 4321.
    const auto at = name.rfind(marker);
    if (at == std::string_view::npos || at == 0) {
        return 0;
    }
    const std::string_view rest = name.substr(at + marker.size());
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || rest.size() - dash - 1 != random_part) {
        return 0;
    }
    pid_t pid = 0;
    const auto [end, failure] = std::from_chars(rest.data(), rest.data() + dash, pid);
    if (failure != std::errc() || end != rest.data() + dash || pid <= 0) {
        return 0;
    }
    return pid;
}

struct CloseListing {
    void operator()(DIR* listing) const { ::closedir(listing); }
};

bool is_running(pid_t pid)
{
    // Signal 0 only tests for existence. An error other than ESRCH, such as EPERM, means the
    // process exists, so in doubt the file stays.
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH;
}

} // namespace

std::string temporary_pattern(const std::string& path)
{
    return path + std::string(marker) + std::to_string(::getpid()) + "-XXXXXX";
}

void remove_stale_temporaries(const std::string& folder)
{
    const std::unique_ptr<DIR, CloseListing> listing(::opendir(folder.c_str()));
    if (!listing) {
        return;
    }
    const int descriptor = ::dirfd(listing.get());
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(listing.get())) {
        const pid_t writer = writer_of(entry->d_name);
        if (writer == 0 || is_running(writer)) {
            continue;
        }
        struct stat info {};
        // Links are judged themselves, not their targets, and so are skipped. A modification time
        // in the future gives a negative age, which also keeps the file.
        if (::fstatat(descriptor, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
            || now - info.st_mtime < settle_seconds) {
            continue;
        }
        ::unlinkat(descriptor, entry->d_name, 0);
    }
}

void remove_stale_temporaries_once(const std::string& folder)
{
    // Never destroyed: a cache may still be reached from a worker while the process exits.
    static std::mutex mutex;
    static auto& swept = *new std::unordered_set<std::string>;
    std::lock_guard lock(mutex);
    // The lock is held during the sweep, so a second caller waits until it is finished. Folders
    // are compared as text.
    if (swept.insert(folder).second) {
        remove_stale_temporaries(folder);
    }
}

} // namespace velgrane::platform
