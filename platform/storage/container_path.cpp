/*
 * Checks names and paths as plain text before they become part of a file path; the file system is
 * not consulted.
 */
#include "platform/storage/container_path.h"

#include <string_view>

namespace velgrane::platform {

std::optional<std::string> join_container_path(const std::string& folder, const std::string& local_path)
{
    if (local_path.size() < 2 || local_path.front() != '/' || local_path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::string_view rest(local_path);
    while (!rest.empty()) {
        rest.remove_prefix(1);
        const std::size_t end = rest.find('/');
        // Only a whole component counts: "/a/../b" is refused at its second component, while
        // "/..a" passes. The folder is prepended without adding a separator.
        if (rest.substr(0, end) == "..") {
            return std::nullopt;
        }
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    return folder + local_path;
}

bool is_valid_container_name(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

} // namespace velgrane::platform
