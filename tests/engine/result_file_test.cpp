/*
 * Checks how the store saves a benchmark result once a path is pushed to it: the JSON document
 * itself, what remains on disk after a failure, and how FIFOs, devices and symbolic links are
 * treated as targets. The fixture brings up the store, prepares a record and an output folder, and
 * clears the trace; a test then installs the record, pushes a path and reads the trace and the
 * disk. The write happens inside the push, so no waiting is needed. In the traced pairs, 6/1 opens
 * a write, 6/2 ends it well and 6/4 ends it after an error.
 */
#include "platform/user.h"
#include "state/json_writer.h"
#include "tests/engine/service_store.h"
#include "tests/engine/store_access.h"
#include "tests/platform/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace engine_test;
using nlohmann::json;
using velgrane::Error;
using velgrane::benchmark::Hardware;
using velgrane::benchmark::store_test_access;
using Seq = std::vector<std::string>;
using velgrane::test::read_text;

// Sorted because directory_iterator gives no fixed order. It does not descend, so a subfolder
// shows up as a single name.
std::vector<std::string> folder_entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The prepared record is not given to the store here. Each test that expects a file must call
// set_current first, and the last test depends on its absence.
class ResultFile : public ServiceStore {
protected:
    void SetUp() override
    {
        ServiceStore::SetUp();
        start();
        ASSERT_TRUE(open_container());
        out = world.folder() + "/out";
        std::filesystem::create_directory(out);
        local = std::make_shared<Hardware>();
        local->id = "gpu-x-v7-4";
        // The bytes c3 9c are the UTF-8 form of a letter outside ASCII, there to show how the
        // writer treats such text.
        local->name = "Your GPU \xc3\x9c (v7.4)";
        local->is_published = true;
        local->measurement["r1"] = {10, std::chrono::milliseconds(1234)};
        // An entry with a count of zero beside a measured one, so that both kinds reach the
        // document.
        local->measurement["r2"] = {0, std::chrono::milliseconds(10000000)};
        // Drops the events of the start and the container, so a test's sequence holds only what
        // its own write caused.
        trace->clear();
    }
    // Pushes the path; the file is written inside the push.
    void write(const std::string& path) { store->result_path_subject.on_next(path); }

    std::string out;
    std::shared_ptr<Hardware> local;
};

TEST_F(ResultFile, HoldsTheLocalMeasurementTheStateAndTheTime)
{
    store_test_access::set_current(*store, local);
    const std::string path = out + "/r.json";
    // Reading the clock on both sides of the push bounds the timestamp without a guessed
    // tolerance. Both ends are inclusive because the values are whole seconds.
    const auto before = std::time(nullptr);
    write(path);
    const auto after = std::time(nullptr);
    EXPECT_EQ(trace->sequence(), (Seq{"action 6/1", "action 6/2"}));

    const std::string text = read_text(path);
    // This json type keeps object keys sorted, so dumping the parsed document gives one fixed key
    // order, and comparing text proves layout and order together.
    const json document = json::parse(text);
    // The library's own 4-space form: line feeds only, no newline at the end.
    EXPECT_EQ(text, document.dump(4));
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find("\"name\": \"Your GPU \xc3\x9c (v7.4)\""), std::string::npos);
    ASSERT_EQ(document.size(), 3u);
    EXPECT_LT(text.find("\"benchmark\""), text.find("\"state\""));
    EXPECT_LT(text.find("\"state\""), text.find("\"timestamp\""));
    EXPECT_EQ(document.at("benchmark"), Hardware::to_json(*local));
    EXPECT_GE(document.at("timestamp").get<std::int64_t>(), before);
    EXPECT_LE(document.at("timestamp").get<std::int64_t>(), after);

    std::ostringstream state_text;
    Error state_error;
    const velgrane::platform::User user("bench", 12);
    // The expected state is serialised here from the store's processing state and compared after
    // parsing, so spacing plays no part. save_json returns something that tests false on success.
    ASSERT_FALSE(velgrane::save_json(store_test_access::processing_state(*store), state_error, state_text, user));
    EXPECT_EQ(document.at("state"), json::parse(state_text.str()));
    // The saved state is wrapped in an object with a single key of the same name, hence the double
    // lookup below.
    ASSERT_EQ(document.at("state").size(), 1u);
    EXPECT_TRUE(document.at("state").at("state").is_object());

    // A second push replaces the file; nothing else is left in the folder.
    local->measurement.clear();
    store_test_access::set_current(*store, local);
    write(path);
    // An empty measurement map is written as null and not as an empty object.
    EXPECT_EQ(json::parse(read_text(path)).at("benchmark").at("measurement"), nullptr);
    EXPECT_EQ(folder_entries(out), Seq{"r.json"});
}

TEST_F(ResultFile, FailuresLeaveAnExistingFileAndReportTheFileError)
{
    const std::string kept = out + "/kept.json";
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the first write is tried.
    std::ofstream(kept) << "earlier result";
    struct Case {
        const char* name;
        std::string path;
        std::string broken_name; // not empty: a record that cannot be written as JSON
        std::string reason;      // empty: any reason
    };
    // The first three cases fail because of the path. The last aims a valid path at the kept file
    // with a name that is not UTF-8, so there the old content is directly at stake.
    const Case cases[] = {
        {"missing folder", out + "/missing/r.json", "", "No such file or directory"},
        {"empty path", "", "", "empty path"},
        {"a folder", out, "", "Is a directory"},
        {"not valid UTF-8", kept, "bad \xff name", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy for each case, so a broken name does not carry over into the shared record.
        auto record = std::make_shared<Hardware>(*local);
        if (!c.broken_name.empty()) {
            record->name = c.broken_name;
        }
        store_test_access::set_current(*store, record);
        trace->clear();
        write(c.path);
        EXPECT_EQ(trace->sequence(), (Seq{"action 6/1", "error file error", "action 6/4"}));
        ASSERT_EQ(trace->errors().size(), 1u);
        // The message names the file and the reason.
        const Error error = trace->errors()[0].error;
        EXPECT_EQ(error.value(), 400);
        // The path is put in front even when it is empty: that case expects " could not be
        // written: empty path", with the leading space.
        const std::string lead = c.path + " could not be written: ";
        EXPECT_EQ(error.message().substr(0, lead.size()), lead);
        // Where the wording of the reason is left open, there must still be one after the lead.
        EXPECT_GT(error.message().size(), lead.size());
        if (!c.reason.empty()) {
            EXPECT_EQ(error.message(), lead + c.reason);
        }
        EXPECT_EQ(read_text(kept), "earlier result");
        // Checked after each case, so a temporary file left by a failed write would show up here.
        EXPECT_EQ(folder_entries(out), Seq{"kept.json"});
    }
}

TEST_F(ResultFile, AFileThatIsNotARegularOneIsWrittenInPlace)
{
    store_test_access::set_current(*store, local);
    // Only the benchmark part is compared.
    const json expected = json{{"benchmark", Hardware::to_json(*local)}};

    // A FIFO stays one, and its reader gets the document. The test holds a writer of its own, so
    // the reader never waits for a writer that does not come.
    const std::string pipe = out + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A blocking open of the read end would wait for a writer; with O_NONBLOCK it returns at once.
    const int read_end = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(read_end, 0);
    // Clears O_NONBLOCK again, so that read() waits for data and does not fail while the pipe is
    // empty.
    ASSERT_EQ(::fcntl(read_end, F_SETFL, 0), 0);
    // Does not block, since the read end is already open.
    const int held_writer = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(held_writer, 0);
    std::string received;
    // The pipe has to be drained while the store writes: a document larger than the pipe's buffer
    // would otherwise block the push for good.
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(read_end, buffer, sizeof buffer)) > 0;) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
    });
    // Once the push has returned, the held writer is closed before the join. Only when the last
    // writer is gone does read() return 0 and end the reader's loop.
    write(pipe);
    ::close(held_writer);
    reader.join();
    ::close(read_end);
    EXPECT_EQ(trace->sequence(), (Seq{"action 6/1", "action 6/2"}));
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(json::parse(received).at("benchmark"), expected.at("benchmark"));
    struct stat info {};
    // lstat describes the path itself, so a regular file or link put in place of the FIFO would be
    // seen.
    ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    EXPECT_EQ(folder_entries(out), Seq{"pipe"});
}

// On Linux, /dev/full answers each write with ENOSPC, which gives a full disk without filling one.
TEST_F(ResultFile, AFullDiskIsReportedAsSuch)
{
    store_test_access::set_current(*store, local);
    // Written in place, the device's write fails as a full disk does; the device stays one.
    write("/dev/full");
    EXPECT_EQ(trace->sequence(), (Seq{"action 6/1", "error file error", "action 6/4"}));
    ASSERT_EQ(trace->errors().size(), 1u);
    EXPECT_EQ(trace->errors()[0].error, Error(400, "/dev/full could not be written: No space left on device"));
    struct stat info {};
    ASSERT_EQ(::lstat("/dev/full", &info), 0);
    // Still a character device, so the store has not renamed a regular file over it.
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(ResultFile, ALinkIsFollowedAndKept)
{
    store_test_access::set_current(*store, local);
    std::filesystem::create_directory(out + "/real");
    std::ofstream(out + "/real/old.json") << "earlier result";
    // The target is relative and therefore resolved from the folder of the link, not from the
    // working directory.
    std::filesystem::create_symlink("real/old.json", out + "/link.json");
    // A link whose target does not exist yet makes that target.
    std::filesystem::create_symlink("real/new.json", out + "/dangling.json");
    for (const char* name : {"link.json", "dangling.json"}) {
        SCOPED_TRACE(name);
        trace->clear();
        write(out + "/" + name);
        EXPECT_EQ(trace->sequence(), (Seq{"action 6/1", "action 6/2"}));
        EXPECT_TRUE(std::filesystem::is_symlink(out + "/" + name));
    }
    // The document must have landed in the targets, as ordinary files. For old.json the parse also
    // proves that the earlier text is gone.
    for (const char* name : {"old.json", "new.json"}) {
        SCOPED_TRACE(name);
        const std::string real = out + "/real/" + name;
        EXPECT_FALSE(std::filesystem::is_symlink(real));
        EXPECT_EQ(json::parse(read_text(real)).at("benchmark"), Hardware::to_json(*local));
    }
    EXPECT_EQ(folder_entries(out), (Seq{"dangling.json", "link.json", "real"}));
    EXPECT_EQ(folder_entries(out + "/real"), (Seq{"new.json", "old.json"}));
}

// Without a current record a pushed path is ignored altogether: no event, no error and no file.
TEST_F(ResultFile, NothingHappensBeforeARunHasFinished)
{
    write(out + "/r.json");
    EXPECT_TRUE(trace->sequence().empty());
    EXPECT_TRUE(folder_entries(out).empty());
}

} // namespace
