#include "platform/user.h"
#include "state/json_writer.h"
#include "tests/engine/service_store.h"
#include "tests/engine/store_access.h"
#include "tests/platform/support/test_support.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace engine_test;
using nlohmann::json;
using velgrane::Error;
using velgrane::benchmark::Hardware;
using velgrane::benchmark::store_test_access;
using Seq = std::vector<std::string>;
using velgrane::test::read_text;

std::vector<std::string> folder_entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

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
        local->name = "Your GPU \xc3\x9c (v7.4)";
        local->is_published = true;
        local->measurement["r1"] = {10, std::chrono::milliseconds(1234)};
        local->measurement["r2"] = {0, std::chrono::milliseconds(10000000)};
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
    const auto before = std::time(nullptr);
    write(path);
    const auto after = std::time(nullptr);
    EXPECT_EQ(trace->sequence(), (Seq{"action 6/1", "action 6/2"}));

    const std::string text = read_text(path);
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
    ASSERT_FALSE(velgrane::save_json(store_test_access::processing_state(*store), state_error, state_text, user));
    EXPECT_EQ(document.at("state"), json::parse(state_text.str()));
    ASSERT_EQ(document.at("state").size(), 1u);
    EXPECT_TRUE(document.at("state").at("state").is_object());

    // A second push replaces the file; nothing else is left in the folder.
    local->measurement.clear();
    store_test_access::set_current(*store, local);
    write(path);
    EXPECT_EQ(json::parse(read_text(path)).at("benchmark").at("measurement"), nullptr);
    EXPECT_EQ(folder_entries(out), Seq{"r.json"});
}

TEST_F(ResultFile, FailuresLeaveAnExistingFileAndReportTheFileError)
{
    const std::string kept = out + "/kept.json";
    std::ofstream(kept) << "earlier result";
    struct Case {
        const char* name;
        std::string path;
        std::string broken_name; // not empty: a record that cannot be written as JSON
    };
    const Case cases[] = {
        {"missing folder", out + "/missing/r.json", ""},
        {"empty path", "", ""},
        {"a folder", out, ""},
        {"not valid UTF-8", kept, "bad \xff name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = std::make_shared<Hardware>(*local);
        if (!c.broken_name.empty()) {
            record->name = c.broken_name;
        }
        store_test_access::set_current(*store, record);
        trace->clear();
        write(c.path);
        EXPECT_EQ(trace->sequence(), (Seq{"action 6/1", "error file error", "action 6/4"}));
        ASSERT_EQ(trace->errors().size(), 1u);
        EXPECT_EQ(trace->errors()[0].error, Error(400, c.path + " could not be written"));
        EXPECT_EQ(read_text(kept), "earlier result");
        EXPECT_EQ(folder_entries(out), Seq{"kept.json"});
    }
}

TEST_F(ResultFile, NothingHappensBeforeARunHasFinished)
{
    write(out + "/r.json");
    EXPECT_TRUE(trace->sequence().empty());
    EXPECT_TRUE(folder_entries(out).empty());
}

} // namespace
