/*
 * Supplies byte-pattern replacement in a buffer, plus a process-wide mutex and an exclusive file
 * lock held for an object's lifetime.
 */
#include "platform/preferences.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velgrane::platform {

bool replace_all(std::vector<std::uint8_t>& buffer, std::string_view pattern, std::string_view replacement)
{
    // An empty pattern would match at every position and the loop would never end.
    if (pattern.empty() || buffer.size() < pattern.size()) {
        return false;
    }
    bool replaced = false;
    auto at = buffer.begin();
    for (;;) {
        at = std::search(at, buffer.end(), pattern.begin(), pattern.end(),
                         [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
        if (at == buffer.end()) {
            return replaced;
        }
        at = buffer.erase(at, at + static_cast<std::ptrdiff_t>(pattern.size()));
        at = buffer.insert(at, replacement.begin(), replacement.end());
        // Steps over the inserted text so that it is not searched again: replacing a with aa in ba
        // gives baa and stops.
        at += static_cast<std::ptrdiff_t>(replacement.size());
        replaced = true;
    }
}

namespace winos {

std::mutex& preferences_mutex()
{
    static std::mutex mutex;
    return mutex;
}

FileLock::FileLock(const std::string& lock_path, bool create)
{
    descriptor_ = create ? ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)
                         : ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) {
        return;
    }
    // Blocks until the lock is free; a signal may interrupt the wait, which then starts over.
    while (::flock(descriptor_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(descriptor_);
            // Marks the lock as not held, so the destructor does not close the descriptor a second
            // time.
            descriptor_ = -1;
            return;
        }
    }
}

FileLock::~FileLock()
{
    if (descriptor_ >= 0) {
        ::flock(descriptor_, LOCK_UN);
        ::close(descriptor_);
    }
}

} // namespace winos
} // namespace velgrane::platform
