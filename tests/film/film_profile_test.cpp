/*
 * Checks how film profile records are read from JSON and kept in an SQLite database beside their
 * LUT files. The fixture builds a temporary container with a database and writes rows straight
 * into it. Constructing a writable storage creates a missing schema and refreshes the rows against
 * the files, while a read-only one does not create the database. Tests therefore place rows and
 * files first, open the storage after that, and look at the result through its lookups or through
 * separate SQL connections. The last test covers the built-in print profiles.
 */
#include "src/film/builtin_print_profiles.h"
#include "src/film/profile_storage.h"

#include "gpu/core/string_hash.h"
#include "tests/platform/support/profile_fixtures.h"
#include "tests/platform/support/test_support.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

namespace velgrane::platform::film {
namespace {

using common::profile::ProfileInfo;
using nlohmann::json;
using test::FilmRow;
using test::ScopedEnv;
using test::TempDir;

TEST(FilmProfileRecordTest, RequiredKeysAreReportedInOrder)
{
    // The record is taken by value, so each call removes one key from a full record. The text
    // returned when nothing is thrown has no quotes around the key, so the quoted search below
    // fails if the constructor accepts the record.
    const auto missing = [](json j, const char* key) {
        j.erase(key);
        try {
            ProfileInfo record(j);
        } catch (const json::out_of_range& e) {
            return std::string(e.what());
        }
        return std::string("read without ") + key;
    };
    const json full = test::film_record("f1", 3, "/LUTs/film/f1.mlut");
    for (const char* key : {"id", "author", "caption", "maintainer", "revision", "url", "file_size", "datetime"}) {
        EXPECT_NE(missing(full, key).find(std::string("'") + key + "'"), std::string::npos) << key;
    }
    EXPECT_THROW(ProfileInfo(json::object()), json::out_of_range);

    // local_path may be absent and then reads as empty. expand_mode is -1 while no value is known,
    // which is what the refresh later looks for.
    json no_path = full;
    no_path.erase("local_path");
    const ProfileInfo without(no_path);
    EXPECT_EQ(without.local_path, "");
    EXPECT_EQ(without.expand_mode, -1);

    struct Bad {
        const char* key;
        json value;
    };
    for (const Bad& bad : {Bad{"tags", json::array({"a"})}, Bad{"color_type", true}, Bad{"film_type", "x"},
                           Bad{"datetime", true}, Bad{"exports", 3}, Bad{"id", nullptr}}) {
        json j = full;
        j[bad.key] = bad.value;
        EXPECT_THROW(ProfileInfo{j}, json::type_error) << bad.key;
    }
    json lenient = full;
    // Reading is not equally strict for all keys: a boolean is accepted for revision and
    // expand_impact, where true becomes 1 and false 0, but refused for datetime and color_type
    // above. An exports object with only a count leaves files at 0.
    lenient["revision"] = true;
    lenient["expand_impact"] = false;
    lenient["exports"] = {{"count", 2}};
    const ProfileInfo read(lenient);
    EXPECT_EQ(read.revision, 1);
    EXPECT_EQ(read.expand_impact, 0.0f);
    EXPECT_EQ(read.exports.count, 2u);
    EXPECT_EQ(read.exports.files, 0u);
}

TEST(FilmProfileRecordTest, WrittenJsonReadsBackEqual)
{
    ProfileInfo record;
    EXPECT_THROW(ProfileInfo(json::object()), json::out_of_range);
    json j;
    ProfileInfo::to_json(record, j);
    EXPECT_EQ(ProfileInfo(j), record) << "defaults, expand -1 and 0.0 included";

    record.id = "f";
    record.url = "u";
    record.file_size = 1ull << 40;
    record.revision = -7;
    record.updated_at = -5;
    record.local_path = "/LUTs/film/f.mlut";
    record.caption = "c";
    record.description = "d";
    record.author = "a";
    record.maintainer = "m";
    record.tags = "t1,t2";
    record.is_published = true;
    record.is_photo_enabled = false;
    record.is_video_enabled = false;
    record.download_count = 9;
    record.datetime = 1700000000;
    record.ISO_index = 3;
    record.expand_mode = 2;
    record.expand_impact = 0.25f;
    record.color_type = -3;
    record.film_type = 4;
    record.exports = {5, 6};
    // The json still holds the defaults from the first write, so this call has to replace them.
    // The MessagePack round trip checks that the values survive the binary form too.
    ProfileInfo::to_json(record, j);
    EXPECT_EQ(ProfileInfo(json::from_msgpack(json::to_msgpack(j))), record);
}

// Attributes of LUT files by path; any other path cannot be read.
class FakeLutReader : public LutAttributeReader {
public:
    std::map<std::string, LutAttributes> files;
    mutable std::vector<std::string> reads;

    Expected<LutAttributes> read(const std::string& path) const override
    {
        reads.push_back(path);
        const auto it = files.find(path);
        if (it == files.end()) {
            return unexpected_error(602, "cannot read " + path);
        }
        return it->second;
    }
};

class FilmStorageTest : public ::testing::Test {
protected:
    TempDir folder;
    // A test mode set in the surrounding environment would make unpublished profiles visible and
    // change the results, so it is removed for the length of each test.
    ScopedEnv no_test_mode{"VELGRANE_TEST_MODE_PROFILES", std::nullopt};

    std::string path() const { return folder / ProfileStorage::film_file_name; }
    // The path is relative to the container yet starts with a slash, so it is appended to the
    // folder by plain string joining; a filesystem path join would drop the folder.
    std::string lut(const std::string& name) const { return "/LUTs/film/" + name + ".mlut"; }

    void SetUp() override
    {
        test::create_film_database(path());
        std::filesystem::create_directories(folder.path() + "/LUTs/film");
    }
    void make_lut(const std::string& name) const { test::write_bytes(folder.path() + lut(name), {1}); }
    // Writes the row past the storage, so a test can set flags and versions freely. The version
    // 1110 is the one the storage itself writes; a lower one makes an old row. Returns the row's
    // index.
    std::int64_t insert(const json& record, bool actual = true, std::int32_t ordered_index = 0,
                        std::int32_t db_version = 1110) const
    {
        FilmRow row;
        row.record = record;
        row.is_actual = actual;
        row.ordered_index = ordered_index;
        row.db_version = db_version;
        return test::insert_film_row(path(), row);
    }
    json record(const std::string& id, std::int32_t revision, bool with_file = true) const
    {
        // A writable storage marks a row as not actual when its file is missing, so the file is
        // made by default; passing false gives that case on purpose.
        if (with_file) {
            make_lut(id);
        }
        return test::film_record(id, revision, lut(id));
    }
    // Column values of the rows of an id, newest revision first.
    std::vector<std::map<std::string, std::int64_t>> rows(const std::string& id) const
    {
        SQLite::Database db(path());
        SQLite::Statement q(db, "SELECT \"index\", revision, is_actual, ordered_index, db_version, updated_at "
                                "FROM profiles WHERE id = ? ORDER BY revision DESC");
        q.bind(1, id);
        std::vector<std::map<std::string, std::int64_t>> out;
        while (q.executeStep()) {
            out.push_back({{"index", q.getColumn(0).getInt64()},
                           {"revision", q.getColumn(1).getInt64()},
                           {"is_actual", q.getColumn(2).getInt64()},
                           {"ordered_index", q.getColumn(3).getInt64()},
                           {"db_version", q.getColumn(4).getInt64()},
                           {"updated_at", q.getColumn(5).getInt64()}});
        }
        return out;
    }
    static std::vector<std::string> ids(const std::vector<ProfileRow>& rows)
    {
        std::vector<std::string> out;
        for (const ProfileRow& row : rows) {
            out.push_back(row.id);
        }
        return out;
    }
};

TEST_F(FilmStorageTest, WritableStorageCreatesTheSchema)
{
    TempDir empty;
    const std::string created = empty / ProfileStorage::film_file_name;
    // The read-only storage has to come first: it must not create the file, and its lookup fails
    // with 400 instead of the 602 of a profile that is not found. Later the writable one would
    // have made the file.
    ProfileStorage read_only(empty.path(), true);
    EXPECT_FALSE(std::filesystem::exists(created));
    EXPECT_EQ(read_only.get("x").error().value(), 400);

    ProfileStorage writable(empty.path(), false);
    for (const char* table : {"profiles", "time_keys", "instance"}) {
        EXPECT_EQ(test::describe_table(created, table), test::describe_table(path(), table)) << table;
        EXPECT_EQ(test::describe_indexes(created, table), test::describe_indexes(path(), table)) << table;
    }
    EXPECT_EQ(writable.get("x").error().message(), "Film profile has not been found...");

    // The print database shares the schema in its own file.
    print::ProfileStorage prints(empty.path(), false);
    EXPECT_EQ(prints.get_path(), empty.path() + "/print_profiles_1_4.db");
    EXPECT_EQ(test::describe_table(prints.get_path(), "profiles"), test::describe_table(path(), "profiles"));
}

TEST_F(FilmStorageTest, LookupTakesTheNewestActualRevision)
{
    insert(record("f", 3));
    const std::int64_t five = insert(record("f", 5));
    json hidden = record("hidden", 1);
    hidden["is_published"] = false;
    insert(hidden);
    // Revision 1 but row version 0: the second argument of get() bounds the version, so -1 lets
    // this row through and 1 turns it away with 602.
    insert(record("old", 1), true, 0, 0);
    FilmRow broken;
    broken.record = record("broken", 1);
    broken.data = {0x81, 0xa1};
    test::insert_film_row(path(), broken);

    ProfileStorage storage(folder.path(), true);
    EXPECT_EQ(storage.get("f")->revision, 5);
    {
        // The scope closes this connection before the next lookup. The storage is already open and
        // still falls back to revision 3, so it asks the database at each lookup and holds no
        // copy.
        SQLite::Database db(path(), SQLite::OPEN_READWRITE);
        db.exec("UPDATE profiles SET is_actual = 0 WHERE \"index\" = " + std::to_string(five));
    }
    EXPECT_EQ(storage.get("f")->revision, 3);
    EXPECT_TRUE(storage.get("hidden")) << "lookups do not filter by publication";
    EXPECT_TRUE(storage.get("old", -1));
    EXPECT_EQ(storage.get("old", 1).error().value(), 602);
    EXPECT_EQ(storage.get("broken").error().value(), 400);

    // Visibility asks for publication, or test mode, read at every call.
    EXPECT_EQ(ids(*storage.select_visible()), (std::vector<std::string>{"broken", "f", "old"}));
    ScopedEnv test_mode("VELGRANE_TEST_MODE_PROFILES", "");
    EXPECT_EQ(ids(*storage.select_visible()), (std::vector<std::string>{"broken", "f", "hidden", "old"}));
}

TEST_F(FilmStorageTest, ALookupByIdComparesTheIdNotOnlyItsHash)
{
    FilmRow impostor;
    impostor.record = record("impostor", 1);
    // The column is signed, so the 64-bit hash is stored with the same bits. The row carries the
    // hash of one id and the text of another: a search for wanted meets the hash and fails on the
    // id, a search for impostor never meets the hash.
    impostor.hash = static_cast<std::int64_t>(hash::fnv1a("wanted"));
    test::insert_film_row(path(), impostor);
    ProfileStorage storage(folder.path(), true);
    EXPECT_EQ(storage.get("wanted").error().value(), 602);
    EXPECT_TRUE(storage.get("impostor").error().value() == 602) << "its hash column names another id";
}

TEST_F(FilmStorageTest, RefreshFollowsTheLutFiles)
{
    // All rows start at 7, which no renumbering of these few rows can give, so a 7 seen later
    // means the row was left alone.
    insert(record("a", 1), true, 7);
    insert(record("b", 1), true, 7);
    json video_off = record("c", 1);
    video_off["is_video_enabled"] = false;
    insert(video_off, true, 7);
    json outside = record("d", 1);
    // The file itself exists, so the row can only lose its actual flag because of the .. in its
    // path.
    test::write_bytes(folder.path() + "/d.mlut", {1});
    outside["local_path"] = "/LUTs/../d.mlut";
    insert(outside, true, 7);

    ProfileStorage(folder.path(), false);
    const auto state = [&](const std::string& id) { return rows(id).front(); };
    EXPECT_EQ(state("a").at("is_actual"), 1);
    EXPECT_EQ(state("a").at("ordered_index"), 0);
    EXPECT_EQ(state("b").at("ordered_index"), 1);
    EXPECT_EQ(state("c").at("ordered_index"), 7) << "never visible, never renumbered";
    EXPECT_EQ(state("d").at("is_actual"), 0) << "a local path may not leave the container";

    std::filesystem::remove(folder.path() + lut("a"));
    ProfileStorage(folder.path(), false);
    EXPECT_EQ(state("a").at("is_actual"), 0);
    EXPECT_EQ(state("b").at("ordered_index"), 0);
    EXPECT_EQ(ProfileStorage(folder.path(), true).get("a").error().value(), 602);

    // The file is back: so is the profile.
    make_lut("a");
    ProfileStorage(folder.path(), false);
    EXPECT_EQ(state("a").at("is_actual"), 1);
    EXPECT_EQ(state("a").at("ordered_index"), 0);
    EXPECT_EQ(state("b").at("ordered_index"), 1);
    EXPECT_TRUE(ProfileStorage(folder.path(), true).get("a"));
}

TEST_F(FilmStorageTest, RefreshFillsMissingExpandValuesFromTheLutFile)
{
    // Revisions 2 and 4 share one LUT file, revision 6 names one that does not exist. The refresh
    // has to drop 6 first, so that 4 is the newest revision left to fill.
    insert(record("e", 2), true, 0, 1000);
    insert(record("e", 4));
    json newest = record("e", 6, false);
    newest["local_path"] = lut("e6");
    insert(newest);
    json known = record("known", 1);
    known["expand_mode"] = 3;
    insert(known);
    insert(record("unreadable", 1));

    auto reader = std::make_shared<FakeLutReader>();
    reader->files[folder.path() + lut("e")] = LutAttributes{};
    reader->files[folder.path() + lut("known")] = LutAttributes{5, 0.5f};
    const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    ProfileStorage storage(folder.path(), false, reader);

    // The filled record of revision 4 is one new row that replaces revisions 2 and 4; revision 6,
    // whose file is missing, stays as it was.
    const auto e = rows("e");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].at("revision"), 6);
    EXPECT_EQ(e[0].at("is_actual"), 0);
    EXPECT_EQ(e[1].at("revision"), 4);
    EXPECT_EQ(e[1].at("db_version"), 1110);
    EXPECT_GE(e[1].at("updated_at"), before);
    const auto filled = storage.get("e");
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->revision, 4);
    EXPECT_EQ(filled->expand_mode, 0);
    EXPECT_EQ(filled->expand_impact, 1.0f);

    EXPECT_EQ(storage.get("known")->expand_mode, 3) << "a filled value is kept";
    EXPECT_EQ(std::count(reader->reads.begin(), reader->reads.end(), folder.path() + lut("known")), 0);
    EXPECT_EQ(std::count(reader->reads.begin(), reader->reads.end(), folder.path() + lut("e6")), 0);
    EXPECT_EQ(storage.get("unreadable")->expand_mode, -1) << "an unreadable file waits for a later refresh";

    // Without a reader the values stay missing.
    insert(record("later", 1));
    ProfileStorage without(folder.path(), false);
    EXPECT_EQ(without.get("later")->expand_mode, -1);
}

TEST_F(FilmStorageTest, UpdateWritesOnlyWhatChanged)
{
    ProfileStorage storage(folder.path(), false);
    // A row written again gets the current time; the mark shows whether it was.
    const auto mark = [&](const std::string& id) {
        SQLite::Database db(path(), SQLite::OPEN_READWRITE);
        SQLite::Statement q(db, "UPDATE profiles SET updated_at = 1 WHERE id = ?");
        q.bind(1, id);
        q.exec();
    };
    const auto rewritten = [&](const std::string& id) {
        const auto r = rows(id);
        // A single row is required too, so an update that adds a second one instead of replacing
        // the first counts as a failure.
        return r.size() == 1 && r[0].at("updated_at") != 1;
    };

    ProfileInfo r(record("u", 3));
    // update() returns an error object that is true on failure, so false means success.
    ASSERT_FALSE(storage.update(r, false));
    ASSERT_EQ(rows("u").size(), 1u);
    mark("u");
    ASSERT_FALSE(storage.update(r, false));
    EXPECT_FALSE(rewritten("u")) << "same revision, version and publication: nothing written";

    struct Change {
        const char* name;
        std::function<void(ProfileInfo&)> apply;
        bool force;
    };
    // The changes build on each other because r is altered in place: the second case has revision
    // 4 already stored and differs only in publication, and the forced one differs in nothing.
    const Change changes[] = {
        {"newer revision", [](ProfileInfo& p) { p.revision = 4; }, false},
        {"publication", [](ProfileInfo& p) { p.is_published = false; }, false},
        {"forced", [](ProfileInfo&) {}, true},
    };
    for (const Change& c : changes) {
        mark("u");
        c.apply(r);
        ASSERT_FALSE(storage.update(r, c.force)) << c.name;
        EXPECT_TRUE(rewritten("u")) << c.name;
        EXPECT_EQ(rows("u")[0].at("revision"), r.revision) << c.name;
    }
    EXPECT_FALSE(storage.get("u")->is_published);

    // An older row version is rewritten as well.
    insert(record("v", 1), true, 0, 1000);
    mark("v");
    ASSERT_FALSE(storage.update(ProfileInfo(record("v", 1)), false));
    EXPECT_TRUE(rewritten("v"));
    EXPECT_EQ(rows("v")[0].at("db_version"), 1110);

    // Revisions are kept in 16 bits: 65536 is stored as 0 and looks older at every update.
    ProfileInfo wrapped(record("w", 65536));
    ASSERT_FALSE(storage.update(wrapped, false));
    EXPECT_EQ(rows("w")[0].at("revision"), 0);
    mark("w");
    ASSERT_FALSE(storage.update(wrapped, false));
    EXPECT_TRUE(rewritten("w"));

    ProfileStorage read_only(folder.path(), true);
    // r equals the stored row and would need no write, yet the call is refused: the read-only
    // check comes before the comparison.
    const Error refused = read_only.update(r, false);
    EXPECT_EQ(refused.value(), 604);
    EXPECT_EQ(refused.message(), "Profile db is read only");
}

TEST(BuiltinPrintProfilesTest, ThreeMediaWithoutFiles)
{
    const auto& list = velgrane::print::builtin_profile_list::instance();
    EXPECT_EQ(&list, &velgrane::print::builtin_profile_list::instance());
    const std::vector<velgrane::print::BuiltinProfileEntry> expected{
        {"linear", "Linear", "", hash::fnv1a("linear"), true, false, true, false, true},
        {"cineon:film-log", "Cineon Film Log", "", hash::fnv1a("cineon:film-log"), true, true, false, true, true},
        {"kodak:endura-glossy:paper", "Kodak Endura Glossy Paper", "", hash::fnv1a("kodak:endura-glossy:paper"),
         true, false, false, false, true},
    };
    EXPECT_EQ(list, expected);
    // The expected hashes above come from the same function and would change along with it. The
    // literal holds the function itself in place; rows store such hashes and lookups search by
    // them, so with another result existing rows would no longer be found.
    EXPECT_EQ(list[0].hash, 12407858727649439328ull);
}

} // namespace
} // namespace velgrane::platform::film
