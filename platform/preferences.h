#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velgrane::platform {

namespace preference_keys {
// The service's access token, stored protected.
inline constexpr const char* access_token = "__TTFFZJ_VFQWL__";
// The client identity key pair of the container, stored protected.
inline constexpr const char* client_identity = "cuid";
} // namespace preference_keys

// Replaces every match of pattern, resuming after each inserted replacement; true when anything
// was replaced.
bool replace_all(std::vector<std::uint8_t>& buffer, std::string_view pattern, std::string_view replacement);

namespace winos {

// Serialises every preference access of every container of the process.
std::mutex& preferences_mutex();

// Serialises preference accesses between processes: an exclusive flock on a lock file beside the
// preference file. The preference file itself is replaced by rename on every write, and flock
// belongs to this descriptor alone, so other streams on the files never drop it. Without the
// lock file (a read-only container that never had one) nothing is locked.
class FileLock {
public:
    FileLock(const std::string& lock_path, bool create);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool is_locked() const noexcept { return descriptor_ >= 0; }

private:
    int descriptor_ = -1;
};

} // namespace winos
} // namespace velgrane::platform
