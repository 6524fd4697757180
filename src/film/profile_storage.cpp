/*
 * Keeps profile records as MessagePack blobs in an SQLite table, beside plain columns by which
 * rows are found and filtered. The public get, update and select_visible lock the mutex, open a
 * connection and turn exceptions into error 400. Their private counterparts work on the caller's
 * connection and take no lock, because the mutex is not recursive. Building a writable storage
 * runs refresh, which synchronises the schema, marks each row by whether its LUT file can be
 * reached and then numbers the visible rows.
 */
#include "src/film/profile_storage.h"

#include "gpu/core/string_hash.h"
#include "platform/storage/container_path.h"
#include "src/film/profile_schema.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Savepoint.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <cstdlib>
#include <optional>

namespace velgrane::platform::film {
namespace {

using common::profile::ProfileInfo;

// read_row takes these columns by position, 0 for index up to 14 for film_type, so a column put in
// the middle shifts every number after it.
constexpr const char* row_columns = "\"index\", \"ordered_index\", \"updated_at\", \"id\", \"caption\", \"hash\", "
                                    "\"revision\", \"is_actual\", \"data\", \"db_version\", \"is_published\", "
                                    "\"is_video_enabled\", \"is_photo_enabled\", \"color_type\", \"film_type\"";

// Film and print databases share one table of one-time schema synchronisations.
storage::OncePerKey& schema_sync()
{
    static storage::OncePerKey once;
    return once;
}

// The connection belongs to the caller and closes when the returned object goes out of scope. Only
// refresh asks for the schema to be synchronised; the other operations expect the tables to be
// there, and a read-only connection leaves the schema alone.
SQLite::Database make_storage(const std::string& path, bool read_only, bool synchronise)
{
    SQLite::Database db = storage::open_database(path, read_only);
    if (!read_only && synchronise) {
        schema_sync().run(path, [&] { storage::sync_schema(db, profile_schema()); });
    }
    return db;
}

// Only the presence of the variable counts: set to 0 it still turns test mode on.
bool test_mode() { return std::getenv("VELGRANE_TEST_MODE_PROFILES") != nullptr; }

// The statement has to stand on a row, so executeStep must have returned true just before.
ProfileRow read_row(SQLite::Statement& q)
{
    ProfileRow row;
    row.index = q.getColumn(0).getInt();
    row.ordered_index = q.getColumn(1).getInt();
    row.updated_at = q.getColumn(2).getInt64();
    row.id = q.getColumn(3).getString();
    row.caption = q.getColumn(4).getString();
    // SQLite integers are signed, so the unsigned hash is stored through to_column and turned back
    // here.
    row.hash = storage::from_column(q.getColumn(5).getInt64());
    row.revision = static_cast<std::uint16_t>(q.getColumn(6).getInt64());
    row.is_actual = q.getColumn(7).getInt() != 0;
    const SQLite::Column data = q.getColumn(8);
    // SQLite owns these bytes only until the statement moves on, hence the copy. An empty blob
    // comes as a null pointer with length 0 and gives an empty vector.
    const auto* bytes = static_cast<const std::uint8_t*>(data.getBlob());
    row.data.assign(bytes, bytes + data.getBytes());
    row.db_version = q.getColumn(9).getInt();
    row.is_published = q.getColumn(10).getInt() != 0;
    row.is_video_enabled = q.getColumn(11).getInt() != 0;
    row.is_photo_enabled = q.getColumn(12).getInt() != 0;
    row.color_type = q.getColumn(13).getInt();
    row.film_type = q.getColumn(14).getInt();
    return row;
}

// The true asks for strict parsing: bytes left over after the record throw, as do an empty blob
// and a missing required key. get reports this as 400, refresh_rows marks the row as not actual.
ProfileInfo decode(const std::uint8_t* bytes, std::size_t size)
{
    return ProfileInfo(nlohmann::json::from_msgpack(bytes, bytes + size, true));
}

} // namespace

ProfileStorage::ProfileStorage(std::string folder, bool read_only, std::shared_ptr<const LutAttributeReader> reader)
    : ProfileStorage(std::move(folder), film_file_name, read_only, std::move(reader))
{
}

// Members are initialised in the order the class declares them. path_ is built from folder_ and
// file_name_, not from the parameters, which have been moved from by then, so it has to stay
// declared after both.
ProfileStorage::ProfileStorage(std::string folder, std::string file_name, bool read_only,
                               std::shared_ptr<const LutAttributeReader> reader)
    : read_only_(read_only)
    , folder_(std::move(folder))
    , file_name_(std::move(file_name))
    , path_(folder_ + "/" + file_name_)
    , reader_(std::move(reader))
{
    if (!read_only_) {
        refresh();
    }
}

Expected<ProfileInfo> ProfileStorage::get(const std::string& id, std::int32_t min_version)
{
    std::lock_guard lock(mutex_);
    try {
        SQLite::Database db = make_storage(path_, read_only_, false);
        return get_by_hash(db, hash::fnv1a(id), id, min_version);
    } catch (const std::exception& e) {
        return unexpected_error(400, e.what());
    } catch (...) {
        return unexpected_error(400, "unknown");
    }
}

// Expects hash to be the FNV-1a of id. With revisions 3 and 5 stored and 5 not actual, the result
// is revision 3.
Expected<ProfileInfo> ProfileStorage::get_by_hash(SQLite::Database& db, std::uint64_t hash, const std::string& id,
                                                  std::int32_t min_version)
{
    // Two ids can share a hash: the id itself is compared as well.
    SQLite::Statement query(db, "SELECT \"data\" FROM \"profiles\" WHERE \"hash\" = ? AND \"id\" = ? AND "
                                "\"is_actual\" = 1 AND \"db_version\" >= ? ORDER BY \"revision\" DESC LIMIT 1");
    query.bind(1, storage::to_column(hash));
    query.bind(2, id);
    query.bind(3, min_version);
    if (!query.executeStep()) {
        return unexpected_error(602, "Film profile has not been found...");
    }
    const SQLite::Column data = query.getColumn(0);
    return decode(static_cast<const std::uint8_t*>(data.getBlob()), static_cast<std::size_t>(data.getBytes()));
}

Error ProfileStorage::update(const ProfileInfo& record, bool force)
{
    if (read_only_) {
        return {604, "Profile db is read only"};
    }
    std::lock_guard lock(mutex_);
    try {
        SQLite::Database db = make_storage(path_, false, false);
        // The write lock is taken before the stored revision is read, so no other process can
        // change the row between that check and the write.
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        Error result = update(db, record, force);
        // On an error the transaction is destroyed without a commit, which rolls it back. A record
        // that needed no write counts as success and commits nothing.
        if (!result) {
            transaction.commit();
        }
        return result;
    } catch (const std::exception& e) {
        return {400, e.what()};
    } catch (...) {
        return {400, "unknown"};
    }
}

// Runs inside a transaction the caller has begun, and reports failures as a value, so refresh_rows
// can carry on with its other rows.
Error ProfileStorage::update(SQLite::Database& db, const ProfileInfo& record, bool force)
{
    if (read_only_) {
        return {604, "Profile db is read only"};
    }
    try {
        const std::uint64_t hash = hash::fnv1a(record.id);
        SQLite::Statement newest(db, "SELECT \"revision\", \"db_version\", \"is_published\" FROM \"profiles\" "
                                     "WHERE \"hash\" = ? AND \"id\" = ? AND \"is_actual\" = 1 "
                                     "ORDER BY \"revision\" DESC LIMIT 1");
        newest.bind(1, storage::to_column(hash));
        newest.bind(2, record.id);
        // The missing-row test comes first because the columns can be read only when a row was
        // found. With revision 4 stored as published at version 1110, an unforced published record
        // of revision 4 is skipped and one of revision 5 is written.
        const bool needed = !newest.executeStep()
            || static_cast<std::uint16_t>(newest.getColumn(0).getInt64()) < record.revision
            || newest.getColumn(1).getInt() < db_version || (newest.getColumn(2).getInt() != 0) != record.is_published
            || force;
        if (!needed) {
            return {};
        }
        nlohmann::json j;
        ProfileInfo::to_json(record, j);
        const std::vector<std::uint8_t> data = nlohmann::json::to_msgpack(j);

        // The caller's transaction goes on after a failed update: its rows stay as they were.
        SQLite::Savepoint savepoint(db, "profile_update");

        // Removes rows that are not actual too, and makes room for a forced write of the same
        // revision. Higher revisions stay: after writing 3 beside an actual 4, get still returns
        // 4.
        SQLite::Statement remove(db, "DELETE FROM \"profiles\" WHERE \"id\" = ? AND \"revision\" <= ?");
        remove.bind(1, record.id);
        remove.bind(2, static_cast<std::int64_t>(record.revision));
        remove.exec();

        // The index is left for the database to assign. ordered_index starts at 0 until the
        // renumbering below, and is_actual is set to 1 without looking for the LUT file, which the
        // next refresh does.
        SQLite::Statement insert(db, "INSERT INTO \"profiles\" (\"ordered_index\", \"updated_at\", \"id\", \"caption\", "
                                     "\"hash\", \"revision\", \"is_actual\", \"data\", \"db_version\", "
                                     "\"is_published\", \"is_video_enabled\", \"is_photo_enabled\", \"color_type\", "
                                     "\"film_type\") VALUES (0, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, storage::unix_time_now());
        insert.bind(2, record.id);
        insert.bind(3, record.caption);
        insert.bind(4, storage::to_column(hash));
        insert.bind(5, static_cast<std::uint16_t>(record.revision));
        insert.bind(6, data.data(), static_cast<int>(data.size()));
        // Stamping the current version ends the rewriting: a row of version 1100 is replaced once
        // and then no longer counts as older.
        insert.bind(7, db_version);
        insert.bind(8, record.is_published ? 1 : 0);
        insert.bind(9, record.is_video_enabled ? 1 : 0);
        insert.bind(10, record.is_photo_enabled ? 1 : 0);
        insert.bind(11, record.color_type);
        insert.bind(12, record.film_type);
        insert.exec();

        // The new row may be visible where the old one was not, or the reverse, which shifts the
        // positions of the rows after it.
        renumber_visible(db);
        savepoint.release();
        return {};
    } catch (const std::exception& e) {
        // The savepoint has already gone out of scope unreleased here, so the delete and the
        // insert are undone before the error is returned.
        return {400, e.what()};
    } catch (...) {
        return {400, "unknown"};
    }
}

Expected<std::vector<ProfileRow>> ProfileStorage::select_visible()
{
    std::lock_guard lock(mutex_);
    try {
        SQLite::Database db = make_storage(path_, read_only_, false);
        return select_visible(db);
    } catch (const std::exception& e) {
        return unexpected_error(400, e.what());
    } catch (...) {
        return unexpected_error(400, "unknown");
    }
}

// The bound 1 in test mode switches off the published condition only; the video and version
// conditions still hold. Two actual revisions of one id are both returned.
std::vector<ProfileRow> ProfileStorage::select_visible(SQLite::Database& db)
{
    SQLite::Statement query(db, std::string("SELECT ") + row_columns
                                    + " FROM \"profiles\" WHERE \"is_actual\" = 1 AND \"db_version\" >= -1 AND "
                                      "\"is_video_enabled\" = 1 AND (\"is_published\" = 1 OR ?) ORDER BY \"id\" ASC");
    query.bind(1, test_mode() ? 1 : 0);
    std::vector<ProfileRow> rows;
    while (query.executeStep()) {
        rows.push_back(read_row(query));
    }
    return rows;
}

// Gives visible rows the positions 0, 1, 2 and so on in id order. Hidden rows keep their old
// number, so ordered_index means something only among visible rows. The rows are all read into a
// vector before the first update.
void ProfileStorage::renumber_visible(SQLite::Database& db)
{
    SQLite::Statement number(db, "UPDATE \"profiles\" SET \"ordered_index\" = ? WHERE \"index\" = ?");
    std::int32_t position = 0;
    for (const ProfileRow& row : select_visible(db)) {
        number.bind(1, position++);
        number.bind(2, row.index);
        number.exec();
        // SQLite refuses new bindings on a statement that has run and not been reset.
        number.reset();
    }
}

void ProfileStorage::refresh()
{
    std::lock_guard lock(mutex_);
    // Stays true when the first phase throws, so the renumbering is still tried; only a table
    // known to be empty skips it.
    bool has_rows = true;
    try {
        SQLite::Database db = make_storage(path_, false, true);
        has_rows = refresh_rows(db);
    } catch (const std::exception&) {
        // Construction never fails; the phase's transaction has rolled back.
    }
    if (!has_rows) {
        return;
    }
    // Needed besides the renumbering in update, because the marks alone can show or hide rows. It
    // has its own connection and transaction, so a failure here leaves the committed marks in
    // place.
    try {
        SQLite::Database db = make_storage(path_, false, false);
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        renumber_visible(db);
        transaction.commit();
    } catch (const std::exception&) {
    }
}

bool ProfileStorage::refresh_rows(SQLite::Database& db)
{
    // The write lock is taken first, so what the other program writes meanwhile is neither read
    // stale nor overwritten.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    // The indexes are collected first and the query is closed, so the loop can delete and insert
    // rows without changing a result it is still reading.
    std::vector<std::int32_t> indexes;
    {
        SQLite::Statement all(db, "SELECT \"index\" FROM \"profiles\" ORDER BY \"id\" ASC");
        while (all.executeStep()) {
            indexes.push_back(all.getColumn(0).getInt());
        }
    }
    if (indexes.empty()) {
        return false;
    }
    SQLite::Statement reread(db, "SELECT \"data\" FROM \"profiles\" WHERE \"index\" = ?");
    SQLite::Statement mark(db, "UPDATE \"profiles\" SET \"is_actual\" = ? WHERE \"index\" = ?");
    for (const std::int32_t index : indexes) {
        // An update earlier in this pass may have replaced the row.
        reread.reset();
        reread.bind(1, index);
        if (!reread.executeStep()) {
            continue;
        }
        std::optional<ProfileInfo> record;
        try {
            const SQLite::Column data = reread.getColumn(0);
            record = decode(static_cast<const std::uint8_t*>(data.getBlob()), static_cast<std::size_t>(data.getBytes()));
        } catch (const std::exception&) {
            // A record that cannot be read names no LUT file: the row is not actual.
        }
        // Decided from the row's own file, so a profile whose file was missing once comes back
        // with the file.
        const std::optional<std::string> path = record ? join_container_path(folder_, record->local_path) : std::nullopt;
        // Actual takes three things: a record that decodes, a path that join_container_path
        // accepts, and a file that passes the access check.
        const bool actual = path && !check_file_access(*path, 4);
        mark.bind(1, actual ? 1 : 0);
        mark.bind(2, index);
        mark.exec();
        mark.reset();

        // actual implies that record holds a value. A record with mode -1 whose file gives mode 2
        // is rewritten with both expand values, and the next refresh no longer opens that file for
        // them. The write is forced because revision and published flag match the stored row. It
        // also deletes older revisions of the id, whose indexes the loop then skips.
        if (actual && record->expand_mode < 0 && reader_) {
            if (const Expected<LutAttributes> attributes = reader_->read(*path)) {
                record->expand_mode = attributes->expand_blending_mode;
                record->expand_impact = attributes->expand_impact;
                // A failed rewrite leaves the row as it was; the next refresh tries again.
                (void)update(db, *record, true);
            }
        }
    }
    // All marks and rewrites of the pass take effect together; an exception before this point
    // undoes the whole pass.
    transaction.commit();
    return true;
}

} // namespace velgrane::platform::film

namespace velgrane::platform::print {

// Passing its own file name gives the print database its own path, and with it a schema
// synchronisation separate from the film database's.
ProfileStorage::ProfileStorage(std::string folder, bool read_only, std::shared_ptr<const film::LutAttributeReader> reader)
    : film::ProfileStorage(std::move(folder), print_file_name, read_only, std::move(reader))
{
}

} // namespace velgrane::platform::print
