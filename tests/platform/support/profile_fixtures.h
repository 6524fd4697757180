#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// Profile databases as the other programs sharing a container write them: the tables and
// indexes written out here by hand, rows inserted directly.
namespace velgrane::test {

void create_camera_database(const std::string& path);
void create_film_database(const std::string& path);

struct CameraRow {
    std::string id;
    std::int64_t hash = 0; // as stored
    bool is_published = true;
    std::int32_t db_version = 1110;
    std::string vendor_id = "vendor";
    std::string model_id = "model";
    std::string format_id = "format";
    std::vector<std::uint8_t> data; // empty: the MessagePack of {"id", "local_path"}
    std::string local_path = "/LUTs/camera/a.clut";
};
void insert_camera_row(const std::string& path, const CameraRow& row);

// The JSON of a film or print record with every required key.
nlohmann::json film_record(const std::string& id, std::int32_t revision, const std::string& local_path);

struct FilmRow {
    nlohmann::json record; // stored as MessagePack in "data"; id, caption, revision, flags from it
    std::int64_t hash = 0; // 0: the FNV-1a of the record's id
    bool is_actual = true;
    std::int32_t db_version = 1110;
    std::int32_t ordered_index = 0;
    std::int64_t updated_at = 1000;
    std::vector<std::uint8_t> data; // replaces the record's bytes when not empty
};
// Returns the row's "index".
std::int64_t insert_film_row(const std::string& path, const FilmRow& row);

// Each column of the table with its declared type, NOT NULL, default and key position, in order.
std::vector<std::string> describe_table(const std::string& path, const std::string& table);
// Each index of the table as "name unique: columns".
std::vector<std::string> describe_indexes(const std::string& path, const std::string& table);

} // namespace velgrane::test
