#pragma once

#include <optional>
#include <string>

namespace velgrane::platform {

// A profile's local path comes from database rows written by other programs: it is joined to the
// container folder as text only when it begins with "/" (so the result stays below the folder)
// and holds no ".." component and no NUL byte. Anything else gives no path.
std::optional<std::string> join_container_path(const std::string& folder, const std::string& local_path);

// A container name becomes one folder name: not empty, not "." or "..", without "/" or NUL.
bool is_valid_container_name(const std::string& name);

} // namespace velgrane::platform
