#pragma once

#include "gpu/core/error.h"
#include "src/film/lut_attributes.h"
#include "src/film/profile_info.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace velgrane::platform::film {

// One row of the profiles table: one revision of one profile.
struct ProfileRow {
    std::int32_t index = 0;
    std::int32_t ordered_index = 0;
    std::int64_t updated_at = 0;
    std::string id;
    std::string caption;
    std::uint64_t hash = 0;
    std::uint16_t revision = 0;
    bool is_actual = true;
    std::vector<std::uint8_t> data; // the record's JSON as MessagePack
    std::int32_t db_version = 0;
    bool is_published = false;
    bool is_video_enabled = true;
    bool is_photo_enabled = true;
    std::int32_t color_type = 0;
    std::int32_t film_type = 0;
};

// A film (or, through print::ProfileStorage, print) profile database of a user container. Rows
// come from other software sharing the container; a writable storage brings them in line with
// the LUT files on disk when it is built. Every operation opens its own connection.
class ProfileStorage {
public:
    static constexpr const char* film_file_name = "film_profiles_1_4.db";
    static constexpr std::int32_t db_version = 1110;

    // Never fails. The reader fills missing expand values while refreshing; without one they
    // stay missing until a later refresh has it.
    ProfileStorage(std::string folder, bool read_only, std::shared_ptr<const LutAttributeReader> reader = {});
    ProfileStorage(std::string folder, std::string file_name, bool read_only,
                   std::shared_ptr<const LutAttributeReader> reader = {});

    // The newest actual revision of the profile with this id whose row version is at least
    // min_version, published or not; 602 when there is none, 400 for a database or record error.
    Expected<common::profile::ProfileInfo> get(const std::string& id, std::int32_t min_version = -1);

    // Writes a new row for the record when the stored one is missing, older, of an older row
    // version or differently published, or when forced; 604 on a read-only storage.
    Error update(const common::profile::ProfileInfo& record, bool force);

    // Actual, video-enabled rows that are published (any in test mode), by id.
    Expected<std::vector<ProfileRow>> select_visible();

    const std::string& get_path() const noexcept { return path_; }
    const std::string& get_file_name() const noexcept { return file_name_; }
    bool is_read_only() const noexcept { return read_only_; }

private:
    Expected<common::profile::ProfileInfo> get_by_hash(SQLite::Database& db, std::uint64_t hash,
                                                       const std::string& id, std::int32_t min_version);
    Error update(SQLite::Database& db, const common::profile::ProfileInfo& record, bool force);
    std::vector<ProfileRow> select_visible(SQLite::Database& db);
    void renumber_visible(SQLite::Database& db);
    void refresh();
    bool refresh_rows(SQLite::Database& db);

    bool read_only_;
    std::string folder_;
    std::string file_name_;
    std::string path_;
    std::shared_ptr<const LutAttributeReader> reader_;
    std::mutex mutex_;
};

} // namespace velgrane::platform::film

namespace velgrane::platform::print {

// The print profile database: the film database's schema and operations in its own file.
class ProfileStorage : public film::ProfileStorage {
public:
    static constexpr const char* print_file_name = "print_profiles_1_4.db";

    ProfileStorage(std::string folder, bool read_only,
                   std::shared_ptr<const film::LutAttributeReader> reader = {});
};

} // namespace velgrane::platform::print
