/*
 * Builds SQLite profile databases for tests, fills them with rows and describes their schema as
 * text that can be compared. A create function has to run first on a fresh path: the inserts need
 * its tables, and a second run on the same file fails because the tables exist. Functions that use
 * a database open their own connection and close it on return, so only the file carries state from
 * one call to the next. SQLite errors reach the caller as exceptions.
 */
#include "tests/platform/support/profile_fixtures.h"

#include "gpu/core/string_hash.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>

namespace velgrane::test {
namespace {

SQLite::Database open(const std::string& path) { return {path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE}; }

} // namespace

void create_camera_database(const std::string& path)
{
    SQLite::Database db = open(path);
    // The profiles table allows one row for each combination of vendor, model and format.
    // CameraRow's defaults give the same three names each time, so a second row must change at
    // least one. insert_camera_row leaves updated_at to its default. No foreign keys are declared,
    // so a profile may name a vendor that has no row.
    db.exec(R"sql(
CREATE TABLE "vendors" ("id" TEXT PRIMARY KEY NOT NULL, "name" TEXT NOT NULL, "is_published" INTEGER DEFAULT 0 NOT NULL,
  "updated_at" INTEGER DEFAULT 1 NOT NULL, "data" BLOB NOT NULL);
CREATE TABLE "models" ("id" TEXT PRIMARY KEY NOT NULL, "name" TEXT NOT NULL, "vendor_id" TEXT NOT NULL,
  "is_published" INTEGER DEFAULT 0 NOT NULL, "updated_at" INTEGER DEFAULT 1 NOT NULL, "data" BLOB NOT NULL);
CREATE TABLE "formats" ("id" TEXT PRIMARY KEY NOT NULL, "name" TEXT NOT NULL, "vendor_id" TEXT NOT NULL,
  "is_published" INTEGER DEFAULT 0 NOT NULL, "updated_at" INTEGER DEFAULT 1 NOT NULL, "data" BLOB NOT NULL);
CREATE TABLE "profiles" ("id" TEXT PRIMARY KEY NOT NULL, "hash" INTEGER DEFAULT 0 NOT NULL, "caption" TEXT NOT NULL,
  "is_published" INTEGER DEFAULT 0 NOT NULL, "is_video_enabled" INTEGER DEFAULT 0 NOT NULL,
  "is_photo_enabled" INTEGER DEFAULT 0 NOT NULL, "db_version" INTEGER DEFAULT 0 NOT NULL,
  "updated_at" INTEGER DEFAULT 1 NOT NULL, "vendor_id" TEXT NOT NULL, "model_id" TEXT NOT NULL,
  "format_id" TEXT NOT NULL, "revision" INTEGER NOT NULL, "data" BLOB NOT NULL);
CREATE INDEX "idx_vendor_name" ON "vendors" ("name");
CREATE INDEX "idx_model_name" ON "models" ("name");
CREATE INDEX "idx_model_vendor_id" ON "models" ("vendor_id");
CREATE INDEX "idx_format_name" ON "formats" ("name");
CREATE INDEX "idx_format_vendor_id" ON "formats" ("vendor_id");
CREATE UNIQUE INDEX "idx_profile_id" ON "profiles" ("vendor_id", "model_id", "format_id");
CREATE INDEX "idx_profile_caption" ON "profiles" ("caption");
CREATE INDEX "idx_profiles_table_hash" ON "profiles" ("hash");
)sql");
}

void create_film_database(const std::string& path)
{
    SQLite::Database db = open(path);
    // "index" is an INTEGER PRIMARY KEY and so SQLite's rowid: leaving it out of an insert makes
    // SQLite choose it. An id may appear again only with a different revision.
    db.exec(R"sql(
CREATE TABLE "profiles" ("index" INTEGER UNIQUE PRIMARY KEY NOT NULL, "ordered_index" INTEGER NOT NULL,
  "updated_at" INTEGER NOT NULL, "id" TEXT NOT NULL, "caption" TEXT NOT NULL, "hash" INTEGER NOT NULL,
  "revision" INTEGER NOT NULL, "is_actual" INTEGER DEFAULT 1 NOT NULL, "data" BLOB NOT NULL,
  "db_version" INTEGER DEFAULT 0 NOT NULL, "is_published" INTEGER DEFAULT 0 NOT NULL,
  "is_video_enabled" INTEGER DEFAULT 1 NOT NULL, "is_photo_enabled" INTEGER DEFAULT 1 NOT NULL,
  "color_type" INTEGER DEFAULT 0 NOT NULL, "film_type" INTEGER DEFAULT 0 NOT NULL);
CREATE TABLE "time_keys" ("index" INTEGER UNIQUE PRIMARY KEY NOT NULL, "instance_id" INTEGER NOT NULL,
  "updated_at" INTEGER NOT NULL, "hash" INTEGER NOT NULL, "time" INTEGER NOT NULL);
CREATE TABLE "instance" ("index" INTEGER UNIQUE PRIMARY KEY NOT NULL, "instance_id" INTEGER NOT NULL,
  "updated_at" INTEGER NOT NULL, "hash" INTEGER NOT NULL);
CREATE UNIQUE INDEX "idx_profiles_table_id" ON "profiles" ("id", "revision");
CREATE INDEX "idx_profiles_table_ordered_index" ON "profiles" ("ordered_index");
CREATE INDEX "idx_profiles_table_hash" ON "profiles" ("hash");
CREATE INDEX "idx_profiles_table_db_version" ON "profiles" ("db_version");
CREATE INDEX "idx_profiles_actual" ON "profiles" ("hash", "is_actual", "db_version");
CREATE INDEX "idx_time_keys_time" ON "time_keys" ("instance_id", "time");
CREATE INDEX "idx_instance" ON "instance" ("index");
CREATE INDEX "idx_instance_hash" ON "instance" ("hash");
)sql");
}

void insert_camera_row(const std::string& path, const CameraRow& row)
{
    SQLite::Database db = open(path);
    // Bytes given in the row are stored as they are, even if they do not decode or contradict the
    // columns. Empty means unset, so an empty blob cannot be stored this way.
    const std::vector<std::uint8_t> data = row.data.empty()
        ? nlohmann::json::to_msgpack(nlohmann::json{{"id", row.id}, {"local_path", row.local_path}})
        : row.data;
    // The literal 1s take no parameter number: both enabled flags and the revision are fixed, and
    // the binds below count only the question marks.
    SQLite::Statement insert(db, R"sql(INSERT INTO "profiles" ("id", "hash", "caption", "is_published",
        "is_video_enabled", "is_photo_enabled", "db_version", "vendor_id", "model_id", "format_id", "revision", "data")
        VALUES (?, ?, ?, ?, 1, 1, ?, ?, ?, ?, 1, ?))sql");
    insert.bind(1, row.id);
    insert.bind(2, row.hash);
    insert.bind(3, "caption " + row.id);
    insert.bind(4, row.is_published ? 1 : 0);
    insert.bind(5, row.db_version);
    insert.bind(6, row.vendor_id);
    insert.bind(7, row.model_id);
    insert.bind(8, row.format_id);
    insert.bind(9, data.data(), static_cast<int>(data.size()));
    insert.exec();
}

nlohmann::json film_record(const std::string& id, std::int32_t revision, const std::string& local_path)
{
    return {{"id", id},           {"author", "author"},  {"caption", "caption " + id}, {"maintainer", "maintainer"},
            {"revision", revision}, {"url", "https://profiles.invalid/" + id}, {"file_size", 1234},
            {"datetime", 1700000000}, {"local_path", local_path}, {"is_published", true}};
}

std::int64_t insert_film_row(const std::string& path, const FilmRow& row)
{
    SQLite::Database db = open(path);
    const nlohmann::json& r = row.record;
    const std::string id = r.at("id").get<std::string>();
    const std::vector<std::uint8_t> data = row.data.empty() ? nlohmann::json::to_msgpack(r) : row.data;
    SQLite::Statement insert(db, R"sql(INSERT INTO "profiles" ("ordered_index", "updated_at", "id", "caption", "hash",
        "revision", "is_actual", "data", "db_version", "is_published", "is_video_enabled", "is_photo_enabled",
        "color_type", "film_type") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 0, 0))sql");
    insert.bind(1, row.ordered_index);
    insert.bind(2, row.updated_at);
    insert.bind(3, id);
    insert.bind(4, r.value("caption", std::string()));
    // 0 stands for unset and is replaced, unlike in insert_camera_row, which stores a 0 as it is.
    insert.bind(5, row.hash ? row.hash : static_cast<std::int64_t>(hash::fnv1a(id)));
    // The column keeps the low 16 bits while the record's own bytes keep the full number: 65537 is
    // stored as 1, and would clash with revision 1 of the same id in the unique index.
    insert.bind(6, r.at("revision").get<std::int64_t>() & 0xffff);
    insert.bind(7, row.is_actual ? 1 : 0);
    insert.bind(8, data.data(), static_cast<int>(data.size()));
    insert.bind(9, row.db_version);
    insert.bind(10, r.value("is_published", false) ? 1 : 0);
    insert.bind(11, r.value("is_video_enabled", true) ? 1 : 0);
    insert.exec();
    return db.getLastInsertRowid();
}

std::vector<std::string> describe_table(const std::string& path, const std::string& table)
{
    // Opened without flags, which means read-only in SQLiteCpp: a missing file throws and is not
    // created.
    SQLite::Database db(path);
    SQLite::Statement q(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid");
    q.bind(1, table);
    std::vector<std::string> columns;
    while (q.executeStep()) {
        const std::string name = q.getColumn(0).getString();
        // The time defaults differ by the moment the schema was written; only their presence counts.
        const std::string dflt = q.getColumn(3).isNull() ? "-"
            : name == "updated_at"                       ? "now"
                                                         : q.getColumn(3).getString();
        // For "id" of the camera vendors this gives "id TEXT notnull=1 default=- pk=1".
        columns.push_back(name + " " + q.getColumn(1).getString() + " notnull=" + q.getColumn(2).getString()
                          + " default=" + dflt + " pk=" + q.getColumn(4).getString());
    }
    return columns;
}

std::vector<std::string> describe_indexes(const std::string& path, const std::string& table)
{
    SQLite::Database db(path);
    // Origin 'c' means made by CREATE INDEX and leaves out the indexes SQLite adds itself for
    // UNIQUE and PRIMARY KEY.
    SQLite::Statement list(db, "SELECT name, \"unique\" FROM pragma_index_list(?) WHERE origin = 'c'");
    list.bind(1, table);
    std::vector<std::string> indexes;
    while (list.executeStep()) {
        const std::string name = list.getColumn(0).getString();
        // Example: "idx_profile_id unique: vendor_id model_id format_id"; seqno keeps the columns
        // in index order, which matters for lookups.
        std::string text = name + (list.getColumn(1).getInt() ? " unique:" : ":");
        SQLite::Statement columns(db, "SELECT name FROM pragma_index_info(?) ORDER BY seqno");
        columns.bind(1, name);
        while (columns.executeStep()) {
            text += " " + columns.getColumn(0).getString();
        }
        indexes.push_back(text);
    }
    // Sorted so that two databases compare equal whatever order their indexes were created in.
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

} // namespace velgrane::test
