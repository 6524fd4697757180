/*
 * Runs UserHolder against real files and checks the values, error codes, messages, file modes and
 * exact bytes that result. The fixture points two environment variables at fresh temporary
 * folders, so a test begins without preferences and without a key file. Tests then open holders on
 * the name "bench", with 0 for a writable one and 2 for a read-only one, and often change the
 * files behind a holder's back to see what its next call does. A holder's constructor already
 * makes the folder, so write_bytes can follow it directly.
 */
#include "platform/user.h"

#include "tests/platform/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velgrane::platform {
namespace {

using nlohmann::json;
using test::read_bytes;
using test::ScopedEnv;
using test::TempDir;
using test::write_bytes;
using Bytes = std::vector<std::uint8_t>;

class PreferencesTest : public ::testing::Test {
protected:
    // The folders are declared before the variables that use their paths. Destruction runs the
    // other way round, so the environment is restored before the folders go.
    TempDir root;
    TempDir config;
    ScopedEnv local{"VELGRANE_USER_LOCAL", root.path()};
    ScopedEnv config_home{"XDG_CONFIG_HOME", config.path()};

    std::string folder() const { return root.path() + "/velgrane/bench"; }
    std::string file() const { return folder() + "/preferences.json"; }
};

TEST_F(PreferencesTest, OneEntryMapIsWrittenAsMessagePack)
{
    UserHolder user("bench", 0);
    ASSERT_FALSE(std::filesystem::exists(file()));
    // Two layers: the Expected says whether the read worked, and a JSON null inside it says that
    // there is no such entry. A missing file counts as the second, not as a failure.
    const auto missing = user.get(preference_keys::access_token);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->is_null());

    // An Error converts to true when something failed, so success is asserted with FALSE.
    ASSERT_FALSE(user.set_value("tok", preference_keys::access_token));
    // fixmap(1), fixstr(16) key, fixstr(3) value.
    const Bytes expected{0x81, 0xb0, '_', '_', 'T', 'T', 'F', 'F', 'Z', 'J', '_', 'V',
                         'F',  'Q',  'W', 'L', '_', '_', 0xa3, 't', 'o', 'k'};
    EXPECT_EQ(read_bytes(file()), expected);
    EXPECT_EQ(test::file_mode(file()), 0600u);
    // Written through a temporary file that was renamed: nothing else is left beside it.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"preferences.json", "preferences.json.lock"}));
}

TEST_F(PreferencesTest, ValuesRoundTripAndKeepEachOther)
{
    UserHolder user("bench", 0);
    // The list holds the byte values of "\r\r\n" and the text holds the characters themselves;
    // neither may be altered by the line-end repair tested below. The big number is the largest
    // unsigned 64-bit value, which a double could not hold exactly.
    const std::pair<std::string, json> entries[] = {
        {"text", "a\r\r\nb"},
        {"number", -12.5},
        {"big", 18446744073709551615ull},
        {"list", json::array({13, 13, 10})},
        {"nested", {{"a", {1, 2}}, {"b", nullptr}}},
        {"null", nullptr},
    };
    for (const auto& [key, value] : entries) {
        ASSERT_FALSE(user.set_value(value, key)) << key;
    }
    ASSERT_FALSE(user.set_value("second", "text"));
    const UserHolder reader("bench", 2);
    for (const auto& [key, value] : entries) {
        const auto stored = reader.get(key);
        ASSERT_TRUE(stored) << key;
        EXPECT_EQ(*stored, key == "text" ? json("second") : value) << key;
    }
    EXPECT_FALSE(user.reload());
}

TEST_F(PreferencesTest, EmptyFileMeansNoPreferences)
{
    UserHolder user("bench", 0);
    write_bytes(file(), {});
    const auto value = user.get("k");
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->is_null());
    ASSERT_FALSE(user.set_value(1, "k"));
    // An empty file is taken as an empty map: the first write gives 0x81 (one entry), 0xa1 'k'
    // (text of length 1) and 0x01 (the number 1).
    EXPECT_EQ(read_bytes(file()), (Bytes{0x81, 0xa1, 'k', 0x01}));
}

TEST_F(PreferencesTest, DamagedFileIsReportedAndLeftAlone)
{
    struct Case {
        const char* name;
        Bytes bytes;
        bool get_fails;
    };
    // In the first case 0x81 0xa1 'k' 0x01 is already a complete map, so the 0x00 is left over.
    // The second stops before the value, 0xc1 is the byte MessagePack never assigns, and 0x92
    // opens a valid array of two, in which no key can be found.
    const Case cases[] = {
        {"extra bytes", {0x81, 0xa1, 'k', 0x01, 0x00}, true},
        {"truncated", {0x81, 0xa1, 'k'}, true},
        {"reserved byte", {0xc1}, true},
        {"array document", {0x92, 0x01, 0x02}, false},
    };
    for (const Case& c : cases) {
        UserHolder user("bench", 0);
        write_bytes(file(), c.bytes);
        const auto value = user.get("k");
        if (c.get_fails) {
            ASSERT_FALSE(value) << c.name;
            EXPECT_EQ(value.error().value(), 604) << c.name;
            EXPECT_NE(value.error().message().find("parse"), std::string::npos) << value.error().message();
        } else {
            ASSERT_TRUE(value) << c.name;
            EXPECT_TRUE(value->is_null()) << c.name;
        }
        // Writing is refused in all four cases, the array included, since saving a map with the
        // new entry would wipe out what the file holds.
        const Error set = user.set_value("tok", "k");
        EXPECT_EQ(set.value(), 604) << c.name;
        EXPECT_EQ(read_bytes(file()), c.bytes) << c.name;
    }
}

TEST_F(PreferencesTest, DoubledCarriageReturnsAreRepairedOnlyWhenTheFileDoesNotDecode)
{
    // An old writer turned the "\r\n" inside {"k": "a\r\nb"} into "\r\r\n": the string's length
    // no longer matches, so the file does not decode as it is.
    const Bytes damaged{0x81, 0xa1, 'k', 0xa4, 'a', '\r', '\r', '\n', 'b'};
    // 0xa4 announces four bytes of text: 'a', '\r', '\n', 'b' fit, whereas the damaged form has
    // five and leaves the 'b' over.
    const Bytes repaired{0x81, 0xa1, 'k', 0xa4, 'a', '\r', '\n', 'b'};
    // The same bytes are legitimate in {"k": [13, 13, 10]}.
    const Bytes legitimate{0x81, 0xa1, 'k', 0x93, 0x0d, 0x0d, 0x0a};

    {
        // Mode 2 repairs only in memory: the value comes out right while the file keeps its bytes.
        UserHolder read_only("bench", 2);
        write_bytes(file(), damaged);
        const auto value = read_only.get("k");
        ASSERT_TRUE(value);
        EXPECT_EQ(*value, "a\r\nb");
        EXPECT_EQ(read_bytes(file()), damaged) << "a read-only container is never written";
    }
    {
        // This block reads the damaged file the previous one left in place. With a writable
        // holder, get itself writes the repaired bytes back.
        UserHolder user("bench", 0);
        const auto value = user.get("k");
        ASSERT_TRUE(value);
        EXPECT_EQ(*value, "a\r\nb");
        EXPECT_EQ(read_bytes(file()), repaired);
    }
    {
        UserHolder user("bench", 0);
        write_bytes(file(), legitimate);
        const auto value = user.get("k");
        ASSERT_TRUE(value);
        EXPECT_EQ(*value, json::array({13, 13, 10}));
        EXPECT_EQ(read_bytes(file()), legitimate);
    }
}

TEST_F(PreferencesTest, ARepairKeepsTheOriginalBesideTheFile)
{
    // {"k": [13, 13, 10]} and a stray byte: it does not decode, and the repair reads it as
    // {"k": [13, 10, 0]}: different data, so the original must survive the rewrite.
    const Bytes original{0x81, 0xa1, 'k', 0x93, 0x0d, 0x0d, 0x0a, 0x00};
    const Bytes repaired{0x81, 0xa1, 'k', 0x93, 0x0d, 0x0a, 0x00};
    const std::string kept = file() + ".before-repair";
    // Both rounds damage the same file. In the second the name from the first is taken, so the
    // copy goes to the name ending in "-2".
    for (const std::string& name : {kept, kept + "-2"}) {
        SCOPED_TRACE(name);
        UserHolder user("bench", 0);
        write_bytes(file(), original);
        ::testing::internal::CaptureStderr();
        const auto value = user.get("k");
        // The second read finds the repaired file, and inside the same capture it proves that the
        // warning is printed once.
        const auto again = user.get("k");
        const std::string warning = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(value && again);
        EXPECT_EQ(*value, json::array({13, 10, 0}));
        EXPECT_EQ(read_bytes(file()), repaired);
        EXPECT_EQ(read_bytes(name), original);
        EXPECT_EQ(test::file_mode(name), 0600u);
        // Once, naming both files.
        EXPECT_EQ(warning, "Velgrane Benchmark warning: preference file " + file()
                      + " did not decode and was repaired; the original is kept as " + name + "\n");
    }
    // The first kept copy is never replaced by a later one.
    EXPECT_EQ(read_bytes(kept), original);
}

TEST_F(PreferencesTest, FailuresNameTheFileAndTheReason)
{
    UserHolder user("bench", 0);
    write_bytes(file(), {0x81, 0xa1, 'k', 0x01, 0x00});
    const auto damaged = user.get("k");
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().value(), 604);
    EXPECT_EQ(damaged.error().message().rfind("preference file " + file() + " is damaged: ", 0), 0u)
        << damaged.error().message();
    // The JSON library begins its exception texts with this tag; it must not reach the user's
    // message.
    EXPECT_EQ(damaged.error().message().find("json.exception"), std::string::npos) << damaged.error().message();
    // The first four bytes form the whole map, so the fifth is the one reported.
    EXPECT_NE(damaged.error().message().find("byte 5"), std::string::npos) << damaged.error().message();

    // The damaged file has to go first, as it would refuse the write as well. Then the key file is
    // removed, leaving a stored text that the holder cannot open.
    std::filesystem::remove(file());
    ASSERT_FALSE(user.set_protected("secret", "k"));
    std::filesystem::remove(config.path() + "/velgrane/protection.key");
    const auto unreadable = user.get_protected("k");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().value(), 604);
    const std::string text = unreadable.error().message();
    for (const std::string& part : {std::string("preference k in ") + file(), std::string("could not be read: "),
             config.path() + "/velgrane/protection.key"}) {
        EXPECT_NE(text.find(part), std::string::npos) << text;
    }

    // A write the system refuses: the reason is the system's own. A file-size limit stands in
    // for a full disk here.
    const std::string path = file();
    // A child takes the limit because an ordinary process cannot raise a lowered hard limit again,
    // and the test process still has files to write. Ignoring SIGXFSZ matters: by default the
    // signal would end the child, while ignored it lets the write fail with EFBIG. The 1000
    // characters are far beyond the 64 bytes allowed.
    EXPECT_TRUE(test::in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return false;
        }
        const Error error = UserHolder("bench", 0).set_value(std::string(1000, 'x'), "big");
        const std::string expected = "Velgrane error: preference file " + path + " could not be written: "
                                   + std::strerror(EFBIG);
        if (error.value() != 602 || error.message() != expected) {
            // A gtest expectation failing in the child would not reach the parent's result, so the
            // child prints the difference and answers false.
            std::fprintf(stderr, "%d %s\n", error.value(), error.message().c_str());
            return false;
        }
        return true;
    }));
    // The failed write left the file as it was.
    EXPECT_TRUE(user.get("big")->is_null());
}

TEST_F(PreferencesTest, StaleTemporariesAreRemovedAtTheNextStart)
{
    // The id of a process that has ended.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) {
        ::_exit(0);
    }
    // Reaping the child matters: until then its id still belongs to a zombie.
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);

    std::filesystem::create_directories(folder());
    // Age and process id are varied separately, since a temporary is removed only if it is old and
    // its writer has ended.
    const auto make = [&](const std::string& name, bool old) {
        write_bytes(folder() + "/" + name, {1});
        if (old) {
            std::filesystem::last_write_time(folder() + "/" + name,
                std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        }
    };
    const std::string dead = std::to_string(ended);
    const std::string alive = std::to_string(::getpid());
    make("preferences.json.tmp-" + dead + "-a1B2c3", true);  // cut short: removed
    make("other.db.tmp-" + dead + "-zzzzzz", true);          // cut short: removed
    make("preferences.json.tmp-" + dead + "-d4E5f6", false); // maybe just written: kept
    make("preferences.json.tmp-" + alive + "-g7H8i9", true); // its writer runs: kept
    make("notes.tmp-" + dead + "-abc", true);                // not the pattern: kept
    make("preferences.json.tmp-x-a1B2c3", true);             // not the pattern: kept

    UserHolder("bench", 2);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()), {}), 6) << "read-only removes nothing";
    UserHolder("bench", 0);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"preferences.json.tmp-" + dead + "-d4E5f6",
                         "preferences.json.tmp-" + alive + "-g7H8i9", "notes.tmp-" + dead + "-abc",
                         "preferences.json.tmp-x-a1B2c3"}));
}

TEST_F(PreferencesTest, AnUnreadableSecretIsReplacedOnlyWhenAsked)
{
    UserHolder user("bench", 0);
    int made = 0;
    const auto make = [&]() -> Expected<std::string> { return "identity-" + std::to_string(++made); };
    ASSERT_TRUE(user.get_or_create_protected("id", make));
    std::filesystem::remove(config.path() + "/velgrane/protection.key");

    // With the key gone the entry still exists, so get_or_create_protected reports the failure and
    // does not make a new identity over it.
    EXPECT_EQ(user.get_or_create_protected("id", make).error().value(), 604);
    std::string why;
    // Read-only refuses without calling make, which is why made stays at 1 until the writable
    // holder replaces the entry.
    EXPECT_EQ(UserHolder("bench", 2).get_or_replace_protected("id", make, why).error().value(), 604);
    EXPECT_EQ(made, 1);
    const auto replaced = user.get_or_replace_protected("id", make, why);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(*replaced, "identity-2");
    EXPECT_NE(why.find("could not be read"), std::string::npos) << why;
    // Stored: read back as it is from now on.
    std::string again;
    EXPECT_EQ(*user.get_or_replace_protected("id", make, again), "identity-2");
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(made, 2);
}

TEST_F(PreferencesTest, ReadOnlyContainerRefusesToWrite)
{
    UserHolder user("bench", 2);
    const Error error = user.set_value("tok", preference_keys::access_token);
    EXPECT_EQ(error.value(), 604);
    EXPECT_EQ(error.message(), "Preference db is read only");
    EXPECT_EQ(user.set_protected("tok", preference_keys::access_token).value(), 604);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(PreferencesTest, MissingFolderIsReported)
{
    UserHolder read_only("bench", 2);
    // The folder is removed after construction, which had made it, so the read itself meets the
    // missing folder.
    std::filesystem::remove_all(folder());
    const auto value = read_only.get("k");
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().value(), 605);
    EXPECT_EQ(value.error().message(), "Velgrane error: dir " + folder() + " could not be created");
    EXPECT_FALSE(std::filesystem::exists(folder()));

    // A writable container makes the folder again.
    UserHolder user("bench", 0);
    std::filesystem::remove_all(folder());
    // The write, not the constructor, has to make the folder here, and with access for the owner
    // alone.
    EXPECT_FALSE(user.set_value(1, "k"));
    EXPECT_EQ(test::file_mode(folder()), 0700u);

    // A root below a regular file cannot hold a folder at all.
    write_bytes(root / "plain", {});
    ScopedEnv blocked("VELGRANE_USER_LOCAL", root / "plain");
    UserHolder unusable("bench", 0);
    const Error error = unusable.set_value(1, "k");
    EXPECT_EQ(error.value(), 605);
    EXPECT_TRUE(error.message().starts_with("Velgrane error: dir " + root.path() + "/plain/velgrane/bench"
                                            + " could not be created: "))
        << error.message();
}

TEST_F(PreferencesTest, SecondProcessWaitsForTheLock)
{
    UserHolder user("bench", 0);
    ASSERT_FALSE(user.set_value(1, "first"));
    // The test takes the store's own lock file. A pointer holds the lock so that it can be
    // released halfway through the test.
    auto held = std::make_unique<winos::FileLock>(file() + ".lock", true);
    ASSERT_TRUE(held->is_locked());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child ends with _exit, so it runs no destructors of the fixture and cannot delete the
    // folders the parent is still using.
    if (child == 0) {
        UserHolder other("bench", 0);
        ::_exit(other.set_value(2, "second") ? 1 : 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the child finished while the lock was held";
    // Read past the store: its own access would wait for the lock held here as well.
    EXPECT_FALSE(json::from_msgpack(read_bytes(file())).contains("second"));

    // The lock must go before the blocking wait, or parent and child would wait for each other
    // forever.
    held.reset();
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(*user.get("second"), 2);
    EXPECT_EQ(*user.get("first"), 1);
}

TEST_F(PreferencesTest, ProtectedValuesOpenOnlyWhereTheyWereStored)
{
    const std::string secret = "access-token-1234567890";
    const std::string key = preference_keys::access_token;
    UserHolder user("bench", 0);
    // Three outcomes: an error, an empty optional for no entry, and a value, which is why reading
    // one takes two dereferences.
    ASSERT_TRUE(user.get_protected(key));
    EXPECT_FALSE(user.get_protected(key)->has_value());

    ASSERT_FALSE(user.set_protected(secret, key));
    const std::string stored = user.get(key)->get<std::string>();
    EXPECT_EQ(stored.find(secret), std::string::npos);
    const auto file_bytes = read_bytes(file());
    EXPECT_EQ(std::search(file_bytes.begin(), file_bytes.end(), secret.begin(), secret.end()), file_bytes.end());
    EXPECT_EQ(**UserHolder("bench", 2).get_protected(key), secret);
    EXPECT_EQ(test::file_mode(config.path() + "/velgrane/protection.key"), 0600u);
    EXPECT_EQ(test::file_mode(config.path() + "/velgrane"), 0700u);

    std::string altered = stored;
    // Changes the last character to another one that is sure to differ: '0' becomes '1', anything
    // else becomes '0'.
    altered.back() = altered.back() == '0' ? '1' : '0';
    ASSERT_FALSE(user.set_value(altered, "altered"));
    // The same text under another key is refused, so a protected value is bound to its key's name.
    ASSERT_FALSE(user.set_value(stored, "moved"));
    ASSERT_FALSE(user.set_value(json::array({1}), "not text"));
    for (const char* refused : {"altered", "moved", "not text"}) {
        const auto value = user.get_protected(refused);
        ASSERT_FALSE(value) << refused;
        EXPECT_EQ(value.error().value(), 604) << refused;
    }
    {
        // Another configuration folder has no key file, like another user's, so the unchanged text
        // cannot be opened.
        TempDir other_user;
        ScopedEnv other_config("XDG_CONFIG_HOME", other_user.path());
        const auto value = user.get_protected(key);
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().value(), 604);
    }
    // A token stored in the clear by an earlier version is still used.
    ASSERT_FALSE(user.set_value("plain-token", "legacy"));
    EXPECT_EQ(**user.get_protected("legacy"), "plain-token");
}

TEST_F(PreferencesTest, DamagedKeyFileIsReportedAndKept)
{
    TempDir bad;
    std::filesystem::create_directories(bad.path() + "/velgrane");
    write_bytes(bad.path() + "/velgrane/protection.key", {1, 2, 3});
    ScopedEnv config_bad("XDG_CONFIG_HOME", bad.path());
    UserHolder user("bench", 0);
    // Three bytes are not accepted as a key. The call fails before anything is stored, and the key
    // file is not replaced by a new one.
    EXPECT_EQ(user.set_protected("s", "k").value(), 604);
    EXPECT_EQ(read_bytes(bad.path() + "/velgrane/protection.key"), (Bytes{1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(PreferencesTest, IdentityIsMadeOnce)
{
    UserHolder user("bench", 0);
    int made = 0;
    const auto make = [&]() -> Expected<std::string> { return "identity-" + std::to_string(++made); };
    const auto first = user.get_or_create_protected(preference_keys::client_identity, make);
    const auto second = UserHolder("bench", 0).get_or_create_protected(preference_keys::client_identity, make);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, "identity-1");
    EXPECT_EQ(*second, "identity-1");
    EXPECT_EQ(made, 1);
    EXPECT_EQ(**user.get_protected(preference_keys::client_identity), "identity-1");

    // A failure to make one stores nothing.
    const auto failing = [] { return Expected<std::string>(unexpected_error(400, "no random source")); };
    EXPECT_EQ(user.get_or_create_protected("other", failing).error().value(), 400);
    EXPECT_TRUE(user.get("other")->is_null());
    // A read-only container cannot make one.
    EXPECT_EQ(UserHolder("bench", 2).get_or_create_protected("other", make).error().value(), 604);
    EXPECT_EQ(made, 1);
}

} // namespace
} // namespace velgrane::platform
