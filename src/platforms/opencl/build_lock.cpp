/*
 * Serialises program builds across processes with an exclusive flock on a file named after the
 * cache entry. The constructor creates the folder and waits for the lock, and the destructor gives
 * it up; an fd_ of -1 means that nothing is held.
 */
#include "src/platforms/opencl/build_lock.h"

#include "gpu/program_cache_dir.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velgrane::opencl {

ProcessBuildLock::ProcessBuildLock(const std::string& entry_name)
{
    const std::string root = get_user_cache_root();
    if (root.empty()) {
        return;
    }
    const std::string folder = root + "/opencl_build_locks";
    make_private_folders(folder);
    fd_ = ::open((folder + "/" + entry_name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        return;
    }
    // A signal can interrupt the wait, so EINTR tries again; other errors give up the lock and let
    // the caller continue.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

ProcessBuildLock::~ProcessBuildLock()
{
    if (fd_ >= 0) {
        // Closing the last descriptor of the open file releases the lock.
        ::close(fd_);
    }
}

void make_private_folders(const std::string& folder)
{
    // Parents come before children: "/a/b" creates "/a", then "/a/b" when no further slash is
    // found. Folders that already exist just make mkdir fail, which is ignored.
    for (std::size_t at = folder.find('/', 1); ; at = folder.find('/', at + 1)) {
        const std::string part = folder.substr(0, at);
        if (!part.empty()) {
            ::mkdir(part.c_str(), 0700);
        }
        if (at == std::string::npos) {
            break;
        }
    }
}

} // namespace velgrane::opencl
