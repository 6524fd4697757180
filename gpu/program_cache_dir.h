#pragma once

#include <string>

// Folder of the OpenCL program-binary cache. Both programs set it when a user container is
// opened; only the OpenCL backend reads it, at each program build.
namespace velgrane::opencl {

// The per-user folder of the program's caches: $XDG_CACHE_HOME/velgrane when that variable is
// an absolute path (a relative one is ignored, as the XDG rules say), else <home>/.cache/velgrane.
// Empty when the user has no home.
std::string get_user_cache_root();

// A copy of the setting. Until a container sets it, <user cache root>/opencl_cache; empty when
// there is no user cache root.
std::string get_cache_dir();
void set_cache_dir(std::string folder);

// True when the folder exists, belongs to this user and nobody else may write to it: only then
// is a program binary from it loaded, since a binary placed there would run as this program.
bool is_private_folder(const std::string& folder);

} // namespace velgrane::opencl
