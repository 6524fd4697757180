#pragma once

#include <string>

namespace velgrane::opencl {

// Makes the builds of one program (one cache entry name) in all the user's processes run one at
// a time. The runtime keeps a compile cache on disk that every process shares, and a program
// binary taken while another process rewrites that program's part of it comes out damaged (and
// aborts every process that loads it). Builds of other programs go on meanwhile.
// Blocks until the lock is held; without a lock file (no user cache folder) it holds nothing.
class ProcessBuildLock {
public:
    explicit ProcessBuildLock(const std::string& entry_name);
    ~ProcessBuildLock();
    ProcessBuildLock(const ProcessBuildLock&) = delete;
    ProcessBuildLock& operator=(const ProcessBuildLock&) = delete;

private:
    int fd_ = -1;
};

// Creates every missing folder of the path, readable and writable by the user alone.
void make_private_folders(const std::string& folder);

} // namespace velgrane::opencl
