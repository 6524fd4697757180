#pragma once

#include "gpu/core/error.h"
#include "src/camera/profile_info.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace velgrane::platform::camera {

// The camera profile database of a user container. Rows come from other software sharing the
// container; this storage writes only the schema and missing hash values, and only when writable.
// Every operation opens its own connection.
class ProfileStorage {
public:
    static constexpr const char* file_name = "camera_profile_1_4.db";
    static constexpr std::int32_t db_version = 1110;

    // Never fails: a database that cannot be prepared is reported by the lookups.
    ProfileStorage(std::string folder, bool read_only);

    // The published profile with this id (any profile in test mode) whose row version is at
    // least min_version; 602 when there is none, 400 for a database or record error.
    Expected<velgrane::camera::ProfileInfo> get(const std::string& id, std::int32_t min_version = -1);
    // The same by hash alone: with colliding ids the first row the database returns wins.
    Expected<velgrane::camera::ProfileInfo> get_by_hash(std::uint64_t hash, std::int32_t min_version = -1);

    const std::string& get_path() const noexcept { return path_; }
    bool is_read_only() const noexcept { return read_only_; }

private:
    Expected<velgrane::camera::ProfileInfo> lookup(std::uint64_t hash, const std::string* id,
                                                   std::int32_t min_version);
    void fill_missing_hashes();

    bool read_only_;
    std::string folder_;
    std::string path_;
    bool test_mode_;
    std::mutex mutex_;
};

} // namespace velgrane::platform::camera
