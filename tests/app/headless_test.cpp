#include "app/headless.h"
#include "engine/benchmark_store.h"
#include "tests/engine/store_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <string>

namespace {

using namespace std::chrono_literals;
using velgrane::Error;
using velgrane::ProgramSettings;
using velgrane::app::HeadlessRun;
using velgrane::app::OutputLines;
using store_t = velgrane::benchmark::state;
using velgrane::benchmark::Hardware;
using velgrane::benchmark::store_test_access;
using Measurements = std::map<std::string, velgrane::benchmark::Measurement>;
using kind = store_t::action_kind;
using status = store_t::action_status;

// A store with the headless observers on it, and a stand-in for the result-file writer that
// announces every path it is given, as the writer does inside the push.
class Headless : public ::testing::Test {
protected:
    // The local measurement the result file holds: by default every resolution measured.
    void start(bool verbose, const Measurements& measured = {{"r1", {10, std::chrono::milliseconds(20)}}})
    {
        // The record goes in before the run is attached, because the exit code depends on it: an
        // empty map or a failed entry turns a written file into exit code 1.
        auto record = std::make_shared<Hardware>();
        record->measurement = measured;
        store_test_access::set_current(store, record);
        ProgramSettings settings;
        settings.output_path = "r.json";
        settings.container_id = "com.example.test";
        settings.verbose = verbose;
        run = std::make_unique<HeadlessRun>(store, settings, lines);
        // The path is recorded before the answer is emitted, so it is already in `paths` when the
        // run learns that the file is done.
        writer = store.result_path_subject.get_observable().subscribe([this](const std::string& path) {
            paths.push_back(path);
            store.emit_action(kind::result_file, status::done);
        });
        // Subscribed before cl_run, so that a container id pushed by that call is recorded.
        containers = store.container_subject.get_observable().subscribe(
            [this](const store_t::container_t& c) { container_ids.push_back(c.id); });
        velgrane::app::cl_run(*run);
    }

    // Needs a count of at least 2, since the percentage divides by count - 1. With 200 frames, t =
    // 0 gives 0% at 1000 fps and t = 199 gives 199 * 100 / 199 = 100% at 1000 / 200 = 5 fps.
    void push_frames(int count)
    {
        for (int t = 0; t < count; ++t) {
            store_t::progress_t p;
            p.resolution_id = "r1";
            p.total_percent = static_cast<float>(t) * 100.0f / static_cast<float>(count - 1);
            p.fps = 1000.0f / static_cast<float>(t + 1);
            store.progress_subject.on_next(p);
        }
    }

    void TearDown() override
    {
        // The run goes first, while the store and the streams it was built on still exist. The
        // table test also calls this by hand, once before anything was started, so it must cope
        // with an empty run and with being repeated.
        run.reset();
        writer.unsubscribe();
        containers.unsubscribe();
        rx::shutdown();
    }

    // Order matters: members are destroyed in reverse, so `run` goes before the `lines` and
    // `store` it was given, and `lines` before its two streams.
    store_t store;
    std::ostringstream out, err;
    OutputLines lines{out, err};
    std::unique_ptr<HeadlessRun> run;
    rx::subscription writer, containers;
    std::vector<std::string> paths;
    std::vector<std::string> container_ids;
};

TEST_F(Headless, VerboseRunPrintsEveryFrameThenTheResultFile)
{
    start(true);
    EXPECT_EQ(container_ids, std::vector<std::string>{"com.example.test"});
    // Pushed back to back from one thread, as the processing worker does at the end of a run:
    // the last frames are still queued when the run's end arrives.
    push_frames(200);
    store.emit_action(kind::processing, status::done);
    ASSERT_EQ(run->wait(10s), velgrane::app::result_written);

    std::istringstream text(out.str());
    std::string line;
    ASSERT_TRUE(std::getline(text, line));
    // No device was set in this store, hence "unknown".
    EXPECT_EQ(line, "progress on: unknown");
    ASSERT_TRUE(std::getline(text, line));
    EXPECT_EQ(line, "progress: 0.000%, 1000.000fps");
    // The frames in between are checked by prefix and number only; after the loop `line` holds the
    // 200th frame, whose values are compared in full.
    for (int t = 1; t < 200; ++t) {
        ASSERT_TRUE(std::getline(text, line)) << t;
        EXPECT_EQ(line.rfind("progress: ", 0), 0u) << line;
    }
    EXPECT_EQ(line, "progress: 100.000%, 5.000fps");
    ASSERT_TRUE(std::getline(text, line));
    EXPECT_EQ(line, "result file: r.json");
    EXPECT_FALSE(std::getline(text, line));
    EXPECT_EQ(paths, std::vector<std::string>{"r.json"});
    EXPECT_EQ(err.str(), "");
}

// Without verbose the exit code is the only sign of success.
TEST_F(Headless, QuietRunWritesNothing)
{
    start(false);
    push_frames(10);
    store.emit_action(kind::processing, status::done);
    EXPECT_EQ(run->wait(10s), velgrane::app::result_written);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "");
}

TEST_F(Headless, FieldWidthAndPrecisionOfTheProgressLine)
{
    start(true);
    store_t::progress_t p;
    // Three decimals, rounded and without padding: 3.14159 becomes 3.142, and 12345.5, which a
    // float holds exactly, becomes 12345.500. This frame does not start at 0%, and no device line
    // is expected for it.
    p.total_percent = 3.14159f;
    p.fps = 12345.5f;
    store.progress_subject.on_next(p);
    store.emit_action(kind::processing, status::done);
    ASSERT_EQ(run->wait(10s), velgrane::app::result_written);
    EXPECT_NE(out.str().find("progress: 3.142%, 12345.500fps\n"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("progress on: "), std::string::npos) << "only the first frame names the device";
}

TEST_F(Headless, OnlyContainerDoneRequestsTheBenchmark)
{
    start(false);
    int requests = 0;
    // The counts are compared right after each emit, so the test relies on actions being delivered
    // before emit_action returns.
    auto count = store.action_subject.get_observable().subscribe([&](const store_t::action_t& a) {
        requests += a.is(kind::processing, status::request) ? 1 : 0;
    });
    store.emit_action(kind::container, status::request);
    store.emit_action(kind::container, status::failed);
    EXPECT_EQ(requests, 0);
    store.emit_action(kind::container, status::done);
    EXPECT_EQ(requests, 1);
    // The subscriber refers to the local `requests`, while the store lives on into TearDown.
    count.unsubscribe();
}

TEST_F(Headless, ErrorsArePrintedAndDecideTheExitCode)
{
    // `result_written` decides whether processing done is emitted, `lines` is the number of lines
    // on the error stream, and `measured` is the record the run is judged by.
    struct Case {
        const char* name;
        std::vector<store_t::error_t> errors;
        bool result_written;
        int exit_code;
        int lines;
        Measurements measured;
        std::string last_line; // empty: not checked
    };
    const velgrane::benchmark::Measurement measured{10, std::chrono::milliseconds(20)};
    const velgrane::benchmark::Measurement failed{0, std::chrono::milliseconds(10000000)};
    const store_t::error_t resolution_failed{"hardware benchmark processing exception", "", Error(400, "GPU device error: x")};
    const store_t::error_t no_service{"get resolutions", "", Error(500, "service down")};
    const store_t::error_t no_device{"update container", "", Error(300, "No one GPU device is available...")};
    // A failed resolution prints its error when it happens and is counted again in a closing line,
    // so two failures make three lines. The names in that line come from the record and not from
    // the errors. The service and device cases never emit processing done: the error alone must
    // end the wait, and a measured "r1" does not rescue the exit code.
    const Case cases[] = {
        {"every resolution measured", {}, true, 0, 0, {{"r1", measured}, {"r2", measured}}, ""},
        // The run goes on and writes its file, which records the failure; the run still failed.
        {"a failed resolution", {resolution_failed}, true, 1, 2, {{"r1", measured}, {"r2", failed}},
            "Velgrane Benchmark error: 1 of 2 resolutions failed: \"r2\""},
        {"two failed resolutions", {resolution_failed, resolution_failed}, true, 1, 3,
            {{"#1", failed}, {"r2", measured}, {"r3", failed}},
            "Velgrane Benchmark error: 2 of 3 resolutions failed: \"#1\", \"r3\""},
        {"nothing measured", {}, true, 1, 1, {}, "Velgrane Benchmark error: no resolution was measured"},
        {"no service", {no_service}, false, 1, 1, {{"r1", measured}}, ""},
        {"no device", {no_device}, false, 1, 1, {{"r1", measured}}, ""},
        {"two errors, two lines, the first decides", {no_service, no_device}, false, 1, 2, {{"r1", measured}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous run is gone before the streams are cleared, so none of its lines can fall
        // into the next case.
        TearDown();
        out.str("");
        err.str("");
        paths.clear();
        container_ids.clear();
        start(false, c.measured);
        for (const auto& e : c.errors) {
            store.emit_error(e);
        }
        if (c.result_written) {
            store.emit_action(kind::processing, status::done);
        }
        EXPECT_EQ(run->wait(10s), c.exit_code);
        const std::string text = err.str();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.lines) << text;
        for (const auto& e : c.errors) {
            EXPECT_NE(text.find("Velgrane Benchmark error: " + e.error.message() + "\n"), std::string::npos) << text;
        }
        if (!c.last_line.empty()) {
            EXPECT_TRUE(text.ends_with(c.last_line + "\n")) << text;
        }
    }
}

// With no action emitted, a zero wait must return its own code at once instead of blocking or
// reporting a failure.
TEST_F(Headless, NothingHappensUntilTheTimeRunsOut)
{
    start(true);
    EXPECT_EQ(run->wait(0s), velgrane::app::wait_timed_out);
}

} // namespace
