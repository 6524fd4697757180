/*
 * Looks up camera profiles in a SQLite database and decodes them from MessagePack. A writable
 * storage first fills in missing hashes when it is constructed, because lookups find rows by the
 * hash of their id. get and get_by_hash both end in lookup, which opens a database connection for
 * each call and turns exceptions into errors.
 */
#include "src/camera/profile_storage.h"

#include "gpu/core/string_hash.h"
#include "src/camera/profile_schema.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <cstdlib>

namespace velgrane::platform::camera {
namespace {

// Shared by all storages of the process and keyed by path, so several writable storages on one
// file sync its schema through the same guard.
storage::OncePerKey& schema_sync()
{
    static storage::OncePerKey once;
    return once;
}

// Opens the database; a writable one gets its schema brought up to date once per process.
SQLite::Database make_storage(const std::string& path, bool read_only)
{
    SQLite::Database db = storage::open_database(path, read_only);
    if (!read_only) {
        schema_sync().run(path, [&] { storage::sync_schema(db, profile_schema(storage::unix_time_now())); });
    }
    return db;
}

} // namespace

ProfileStorage::ProfileStorage(std::string folder, bool read_only)
    : read_only_(read_only)
    , folder_(std::move(folder))
    , path_(folder_ + "/" + file_name)
    , test_mode_(std::getenv("VELGRANE_TEST_MODE_PROFILES") != nullptr)
{
    // A read-only storage can't write hashes, so its lookups miss rows whose hash is still 0
    // unless the id really hashes to 0.
    if (!read_only_) {
        fill_missing_hashes();
    }
}

void ProfileStorage::fill_missing_hashes()
{
    try {
        SQLite::Database db = make_storage(path_, false);
        // IMMEDIATE takes the write lock at the start, so no other connection can change rows
        // between the select and the updates.
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        // Rows with a db_version above this class's own are left alone.
        SQLite::Statement select(db, "SELECT \"id\" FROM \"profiles\" WHERE \"hash\" = 0 AND \"db_version\" <= ? "
                                     "ORDER BY \"caption\" ASC");
        select.bind(1, db_version);
        SQLite::Statement update(db, "UPDATE \"profiles\" SET \"hash\" = ? WHERE \"id\" = ?");
        while (select.executeStep()) {
            const std::string id = select.getColumn(0).getString();
            // lookup converts its hash with the same to_column, so the stored and the searched
            // values match.
            update.bind(1, storage::to_column(hash::fnv1a(id)));
            update.bind(2, id);
            update.exec();
            // A statement that has run must be reset before it can be bound again for the next
            // row.
            update.reset();
        }
        // Without this the transaction's destructor rolls back, so either all hashes are stored or
        // none.
        transaction.commit();
    } catch (const std::exception&) {
        // Construction never fails: the transaction has rolled back and lookups report the
        // database's state themselves.
    }
}

Expected<velgrane::camera::ProfileInfo> ProfileStorage::get(const std::string& id, std::int32_t min_version)
{
    // The hash selects by the indexed column, and the id passed along rules out another profile
    // with the same hash.
    return lookup(hash::fnv1a(id), &id, min_version);
}

Expected<velgrane::camera::ProfileInfo> ProfileStorage::get_by_hash(std::uint64_t hash, std::int32_t min_version)
{
    return lookup(hash, nullptr, min_version);
}

Expected<velgrane::camera::ProfileInfo> ProfileStorage::lookup(std::uint64_t hash, const std::string* id,
                                                               std::int32_t min_version)
{
    std::lock_guard lock(mutex_);
    try {
        SQLite::Database db = make_storage(path_, read_only_);
        // Two ids can share a hash: a lookup by id also compares the id itself.
        SQLite::Statement query(db, std::string("SELECT \"data\" FROM \"profiles\" WHERE \"hash\" = ? AND "
                                                "(\"is_published\" = 1 OR ?) AND \"db_version\" >= ?")
                                        + (id ? " AND \"id\" = ?" : "") + " LIMIT 1");
        query.bind(1, storage::to_column(hash));
        // Binding 1 makes the OR true for every row, so test mode also finds unpublished profiles.
        query.bind(2, test_mode_ ? 1 : 0);
        query.bind(3, min_version);
        if (id) {
            // The fourth placeholder exists only when the id condition was added above; binding it
            // without one would throw.
            query.bind(4, *id);
        }
        // No row also covers a profile that exists but is unpublished or older than min_version;
        // all give 602, while exceptions give 400.
        if (!query.executeStep()) {
            return unexpected_error(602, "Camera profile has not been found...");
        }
        const SQLite::Column data = query.getColumn(0);
        const auto* bytes = static_cast<const std::uint8_t*>(data.getBlob());
        // The blob belongs to the statement, so it is decoded while query is still on its row. The
        // last argument asks for strict parsing: bytes left over after the value are an error,
        // which throws and comes back as 400.
        return velgrane::camera::ProfileInfo(nlohmann::json::from_msgpack(bytes, bytes + data.getBytes(), true));
    } catch (const std::exception& e) {
        return unexpected_error(400, e.what());
    } catch (...) {
        return unexpected_error(400, "unknown");
    }
}

} // namespace velgrane::platform::camera
