#pragma once

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velgrane::platform::storage {

// Every column of the profile databases is NOT NULL.
struct ColumnDef {
    std::string name;
    std::string type; // "TEXT", "INTEGER" or "BLOB"
    bool primary_key = false;
    bool unique = false;
    std::optional<std::string> default_value; // SQL literal
};

struct TableDef {
    std::string name;
    std::vector<ColumnDef> columns;
};

struct IndexDef {
    std::string name;
    std::string table;
    std::vector<std::string> columns;
    bool unique = false;
};

struct SchemaDef {
    std::vector<TableDef> tables;
    std::vector<IndexDef> indexes;
};

// The other program that shares the container writes these databases too: a busy database is
// waited for this long before a statement fails.
inline constexpr int busy_timeout_ms = 5000;

// A read-only database is never created; a writable one is created when it is missing.
SQLite::Database open_database(const std::string& path, bool read_only);

// Creates missing tables and indexes and adds missing columns, keeping every row.
void sync_schema(SQLite::Database& db, const SchemaDef& schema);

std::string quote(std::string_view identifier);

// Seconds since 1970 for the time columns.
std::int64_t unix_time_now();

// Hash columns keep the 64 bits of an unsigned hash in SQLite's signed integer.
constexpr std::int64_t to_column(std::uint64_t hash) noexcept { return static_cast<std::int64_t>(hash); }
constexpr std::uint64_t from_column(std::int64_t value) noexcept { return static_cast<std::uint64_t>(value); }

// Work that runs once per key (a database path) in the process: a caller that comes while it
// runs waits for it; the work reports its own failures, and a failed run still counts as done.
class OncePerKey {
public:
    void run(const std::string& key, const std::function<void()>& work);

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<std::once_flag>> flags_;
};

} // namespace velgrane::platform::storage
