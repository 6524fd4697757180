/*
 * Tests the camera profile record and its SQLite storage. The record tests build ProfileInfo from
 * JSON; the storage tests prepare a database in a temporary folder, open ProfileStorage on it
 * read-only or writable, and check lookups and sometimes the tables themselves. A lookup gives a
 * profile or an error: 602 when no row qualifies, 400 when the database or the row's data cannot
 * be read. Writable storage brings the schema up to date once per path and process, so a test that
 * needs this work must write its old rows before opening one.
 */
#include "src/camera/profile_storage.h"

#include "gpu/core/string_hash.h"
#include "tests/platform/support/profile_fixtures.h"
#include "tests/platform/support/test_support.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace velgrane::platform::camera {
namespace {

using nlohmann::json;
using test::CameraRow;
using test::ScopedEnv;
using test::TempDir;

// SQLite integers are signed, so the unsigned hash is stored as the signed number with the same
// bits.
std::int64_t stored(const std::string& id) { return static_cast<std::int64_t>(hash::fnv1a(id)); }

TEST(CameraProfileRecordTest, EveryKeyIsOptionalButTyped)
{
    const velgrane::camera::ProfileInfo empty(json::object());
    EXPECT_EQ(empty, velgrane::camera::ProfileInfo());
    EXPECT_TRUE(empty.id.empty());
    EXPECT_EQ(empty.revision, 0);
    EXPECT_FALSE(empty.is_published);
    EXPECT_TRUE(empty.is_photo_enabled);
    EXPECT_TRUE(empty.is_video_enabled);
    // JSON that is not an object is not an error; it gives the default record.
    EXPECT_EQ(velgrane::camera::ProfileInfo(json::array({1})), velgrane::camera::ProfileInfo());

    // The revision is given as true on purpose: it is accepted and becomes 1.
    const velgrane::camera::ProfileInfo full(json{{"id", "c1"}, {"vendor_id", "v"}, {"format_id", "f"},
                                                   {"revision", true}, {"file_size", 7}, {"is_video_enabled", false},
                                                   {"local_path", "/LUTs/camera/c1.clut"}});
    EXPECT_EQ(full.id, "c1");
    EXPECT_EQ(full.vendor_id, "v");
    EXPECT_EQ(full.format_id, "f");
    EXPECT_EQ(full.revision, 1);
    EXPECT_EQ(full.file_size, 7u);
    EXPECT_FALSE(full.is_video_enabled);
    EXPECT_EQ(full.local_path, "/LUTs/camera/c1.clut");

    // Other fields do not convert: file_size refuses the true that revision takes, and
    // is_published refuses the number 1.
    for (const json& bad : {json{{"tags", {"a", "b"}}}, json{{"file_size", true}}, json{{"id", 5}},
                            json{{"is_published", 1}}, json{{"updated_at", "now"}}}) {
        EXPECT_THROW(velgrane::camera::ProfileInfo{bad}, json::type_error) << bad.dump();
    }
}

class CameraStorageTest : public ::testing::Test {
protected:
    TempDir folder;
    // Keeps a variable set in the surrounding environment from showing unpublished profiles and
    // changing the results.
    ScopedEnv no_test_mode{"VELGRANE_TEST_MODE_PROFILES", std::nullopt};
    std::string path() const { return folder / ProfileStorage::file_name; }

    void insert(const CameraRow& row) { test::insert_camera_row(path(), row); }
    CameraRow row(const std::string& id, std::string model) const
    {
        CameraRow r;
        r.id = id;
        // Lookups by id go through the hash column, so a row without the right hash would not be
        // found. Tests overwrite this field to get such rows.
        r.hash = stored(id);
        r.model_id = std::move(model);
        return r;
    }
};

TEST_F(CameraStorageTest, WritableStorageCreatesTheSchemaAndReadOnlyCreatesNothing)
{
    ProfileStorage read_only(folder.path(), true);
    // Must be checked before the writable storage below creates the file.
    EXPECT_FALSE(std::filesystem::exists(path()));
    const auto missing = read_only.get("x");
    ASSERT_FALSE(missing);
    // There is no database to open, which is 400. Once the tables exist and are empty, the same
    // lookup gives 602.
    EXPECT_EQ(missing.error().value(), 400);

    ProfileStorage writable(folder.path(), false);
    // The fixture's own database serves as the model, so the created tables and indexes are
    // compared with it instead of with literals.
    TempDir reference;
    test::create_camera_database(reference / "db");
    for (const char* table : {"profiles", "vendors", "models", "formats"}) {
        EXPECT_EQ(test::describe_table(path(), table), test::describe_table(reference / "db", table)) << table;
        EXPECT_EQ(test::describe_indexes(path(), table), test::describe_indexes(reference / "db", table)) << table;
    }
    EXPECT_EQ(writable.get("x").error().value(), 602);
}

TEST_F(CameraStorageTest, LookupsByIdAndVersion)
{
    test::create_camera_database(path());
    CameraRow published = row("abc", "m1");
    CameraRow hidden = row("hidden", "m2");
    hidden.is_published = false;
    CameraRow old = row("old", "m3");
    old.db_version = 0;
    CameraRow broken = row("broken", "m4");
    // MessagePack never uses the byte 0xc1, so the row is found but its data cannot be parsed.
    broken.data = {0xc1};
    for (const CameraRow& r : {published, hidden, old, broken}) {
        insert(r);
    }
    ProfileStorage storage(folder.path(), true);

    const auto found = storage.get("abc");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "abc");
    EXPECT_EQ(found->local_path, "/LUTs/camera/a.clut");
    // "abc" hashes above 2^63: the column holds the same bits as a negative number.
    EXPECT_LT(stored("abc"), 0);

    struct Case {
        const char* id;
        std::int32_t min_version;
        int code;
    };
    // The row "old" has version 0: it passes a minimum of -1 but not a minimum of 1. An
    // unpublished profile gives the same 602 as an unknown one, while broken data gives 400.
    for (const Case c : {Case{"old", -1, 0}, Case{"old", 1, 602}, Case{"hidden", -1, 602}, Case{"nobody", -1, 602},
                         Case{"broken", -1, 400}}) {
        const auto result = storage.get(c.id, c.min_version);
        EXPECT_EQ(result ? 0 : result.error().value(), c.code) << c.id << " " << c.min_version;
    }
    EXPECT_EQ(storage.get("nobody").error().message(), "Camera profile has not been found...");
    EXPECT_NE(storage.get("broken").error().message().find("parse error"), std::string::npos);

    // Test mode is taken when the storage is built and shows unpublished profiles.
    ScopedEnv test_mode("VELGRANE_TEST_MODE_PROFILES", "");
    // The existing storage was built before the variable was set and still hides the profile; only
    // the one built on the next line shows it.
    EXPECT_FALSE(storage.get("hidden"));
    EXPECT_TRUE(ProfileStorage(folder.path(), true).get("hidden"));
}

TEST_F(CameraStorageTest, ALookupByIdComparesTheIdNotOnlyItsHash)
{
    test::create_camera_database(path());
    // A row whose hash column equals another id's hash, as two colliding ids would have.
    CameraRow impostor = row("impostor", "m1");
    impostor.hash = stored("wanted");
    insert(impostor);
    ProfileStorage storage(folder.path(), true);
    EXPECT_EQ(storage.get("wanted").error().value(), 602);
    // A lookup by hash has no id to compare with, so it returns whichever row carries the hash.
    const auto by_hash = storage.get_by_hash(hash::fnv1a("wanted"));
    ASSERT_TRUE(by_hash);
    EXPECT_EQ(by_hash->id, "impostor");
}

TEST_F(CameraStorageTest, WritableStorageFillsMissingHashes)
{
    test::create_camera_database(path());
    CameraRow current = row("current", "m1");
    // Zero marks a hash that has not been filled in yet.
    current.hash = 0;
    CameraRow newer = row("newer", "m2");
    newer.hash = 0;
    // This row's version is too new for the storage, which must neither fill its hash nor return
    // it.
    newer.db_version = 1111;
    insert(current);
    insert(newer);

    // Read-only storage cannot repair the row, so the lookup misses. This has to run before the
    // writable storage fills the hash.
    EXPECT_EQ(ProfileStorage(folder.path(), true).get("current").error().value(), 602);
    ProfileStorage writable(folder.path(), false);
    EXPECT_TRUE(writable.get("current"));
    EXPECT_EQ(writable.get("newer").error().value(), 602);

    SQLite::Database db(path());
    EXPECT_EQ(db.execAndGet("SELECT hash FROM profiles WHERE id = 'current'").getInt64(), stored("current"));
    EXPECT_EQ(db.execAndGet("SELECT hash FROM profiles WHERE id = 'newer'").getInt64(), 0);
}

TEST_F(CameraStorageTest, SchemaIsSynchronisedOncePerPathAndProcess)
{
    ProfileStorage first(folder.path(), false);
    {
        SQLite::Database db(path(), SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE \"vendors\"");
    }
    ProfileStorage second(folder.path(), false);
    SQLite::Database db(path());
    // The second storage skips the schema work for a path already done, so the dropped table stays
    // away.
    EXPECT_FALSE(db.tableExists("vendors"));
    EXPECT_TRUE(db.tableExists("profiles"));
}

TEST_F(CameraStorageTest, MissingColumnsAreAddedKeepingTheRows)
{
    {
        // The old layout is written before any storage sees this path, because the schema is
        // synchronised just once for it.
        SQLite::Database db(path(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // An older layout without the format column.
        db.exec("CREATE TABLE \"profiles\" (\"id\" TEXT PRIMARY KEY NOT NULL, \"hash\" INTEGER DEFAULT 0 NOT NULL, "
                "\"caption\" TEXT NOT NULL, \"is_published\" INTEGER DEFAULT 0 NOT NULL, "
                "\"is_video_enabled\" INTEGER DEFAULT 0 NOT NULL, \"is_photo_enabled\" INTEGER DEFAULT 0 NOT NULL, "
                "\"db_version\" INTEGER DEFAULT 0 NOT NULL, \"updated_at\" INTEGER DEFAULT 1 NOT NULL, "
                "\"vendor_id\" TEXT NOT NULL, \"model_id\" TEXT NOT NULL, \"revision\" INTEGER NOT NULL, "
                "\"data\" BLOB NOT NULL)");
        // The hash is 0 here, so finding the row later also shows that the missing hash was filled
        // in.
        SQLite::Statement insert(db, "INSERT INTO profiles (id, hash, caption, is_published, db_version, vendor_id, "
                                     "model_id, revision, data) VALUES ('kept', 0, 'c', 1, 1110, 'v', 'm', 1, ?)");
        const auto data = json::to_msgpack(json{{"id", "kept"}});
        insert.bind(1, data.data(), static_cast<int>(data.size()));
        insert.exec();
    }
    ProfileStorage storage(folder.path(), false);
    const auto found = storage.get("kept");
    ASSERT_TRUE(found) << found.error().message();
    SQLite::Database db(path());
    // The old row gets empty text in the added column.
    EXPECT_EQ(db.execAndGet("SELECT format_id FROM profiles").getString(), "");
}

} // namespace
} // namespace velgrane::platform::camera
