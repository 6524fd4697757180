#pragma once

#include <string>

// Folder of the OpenCL program-binary cache. Both programs set it when a user container is
// opened; only the OpenCL backend reads it, at each program build.
namespace velgrane::opencl {

// A copy of the setting. Until a container sets it, the private per-user folder
// $XDG_CACHE_HOME/velgrane/opencl_cache (else ~/.cache/velgrane/opencl_cache).
std::string get_cache_dir();
void set_cache_dir(std::string folder);

} // namespace velgrane::opencl
