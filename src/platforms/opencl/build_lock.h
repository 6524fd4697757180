#pragma once

#include <string>

namespace velgrane::opencl {

// Makes program builds of all the user's processes run one at a time. The runtime keeps a
// compile cache on disk that every process shares, and a program binary taken while another
// process rewrites that cache comes out damaged (and aborts every process that loads it).
// Blocks until the lock is held; without a lock file (no user cache folder) it holds nothing.
class ProcessBuildLock {
public:
    ProcessBuildLock();
    ~ProcessBuildLock();
    ProcessBuildLock(const ProcessBuildLock&) = delete;
    ProcessBuildLock& operator=(const ProcessBuildLock&) = delete;

private:
    int fd_ = -1;
};

// Creates every missing folder of the path, readable and writable by the user alone.
void make_private_folders(const std::string& folder);

} // namespace velgrane::opencl
