// The OpenCL program run headless from its command line against the stand-in service.
#include "gpu/device_cache.h"
#include "tests/network/service_world.h"
#include "tests/platform/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using nlohmann::json;

struct Outcome {
    int exit_code = -1;
    std::vector<std::string> out;
    std::vector<std::string> err;
};

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class HeadlessBenchmark : public ::testing::Test {
protected:
    void SetUp() override
    {
        work = world.folder() + "/work";
        std::filesystem::create_directory(work);
        api_key.emplace("VELGRANE_CLIENT_API_KEY", world.api_key_text());
        use_service(world.standin().url());
    }
    void use_service(const std::string& url)
    {
        service_url.reset();
        service_url.emplace("error_string", url);
    }
    // Runs the program in the work folder with the output path given.
    Outcome run(const std::string& output, bool verbose = true)
    {
        const auto run = velgrane::test::run_program(VELGRANE_OPENCL_PROGRAM, "--output=" + output + (verbose ? " -v" : ""), work);
        return {run.exit_code, lines_of(run.out), lines_of(run.err)};
    }
    json result_measurement(const std::string& name) const
    {
        return json::parse(velgrane::test::read_text(work + "/" + name)).at("benchmark").at("measurement");
    }

    // A headless run renders 100 frames a resolution, each with the grain generator on the
    // default canvas (17 Mpx whatever the frame size): one run measures one small resolution,
    // and the runs that test the program's failures and its output measure none. Runs of many
    // resolutions are the in-process headless tests', on a small canvas.
    void answer_resolutions(const std::string& list)
    {
        world.standin().inject("get-benchmark-resolutions",
            velgrane::service::Fault::reply(std::string(R"({"result":)") + list + "}"));
    }
    // Two items the service sends without an id or a size: each fails on its own, at once.
    static constexpr const char* failing = R"([{"name":"a"},{"name":"b"}])";

    velgrane::test::ServiceWorld world{{{"r1", "64x36", 64, 36}}};
    std::string work;
    std::optional<velgrane::test::ScopedEnv> api_key;
    std::optional<velgrane::test::ScopedEnv> service_url;
};

// The default benchmark, its whole look with the film grain on the real canvas.
TEST_F(HeadlessBenchmark, RunsTheDefaultBenchmarkAndWritesTheResultFile)
{
    const Outcome r = run("r.json");
    ASSERT_EQ(r.exit_code, 0) << (r.err.empty() ? "" : r.err[0]);
    EXPECT_TRUE(r.err.empty());

    // The client's URL line, the device, one line per frame in order, the result line.
    const std::size_t frames = 100;
    ASSERT_EQ(r.out.size(), 1 + 1 + frames + 1);
    EXPECT_EQ(r.out[0], "velgrane-usercpp velgraned api url (env=error_string): " + world.standin().url()
            + " [source: process env]");
    EXPECT_EQ(r.out[1],
        "progress on: " + velgrane::device::get_name(velgrane::gpu_device_cache::instance().get_default_device()));
    float last = -1;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::string& line = r.out[2 + i];
        float percent = 0, fps = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "progress: %f%%, %ffps", &percent, &fps), 2) << line;
        EXPECT_GT(percent, last) << line;
        last = percent;
    }
    EXPECT_EQ(last, 100.0f);
    EXPECT_EQ(r.out.back(), "result file: r.json");

    const json result = json::parse(velgrane::test::read_text(work + "/r.json"));
    const json& measurement = result.at("benchmark").at("measurement");
    ASSERT_EQ(measurement.size(), 1u);
    EXPECT_EQ(measurement.at("r1").at("count"), 100);
    EXPECT_GE(measurement.at("r1").at("duration"), 1);
    const json& grain = result.at("state").at("state").at("grain_options");
    EXPECT_TRUE(grain.at("enabled").get<bool>());
    EXPECT_EQ(grain.at("type"), 0);
    EXPECT_EQ(grain.at("canvas_size").at("width"), 5200);
    EXPECT_EQ(grain.at("canvas_size").at("height"), 3100);
    EXPECT_TRUE(result.at("timestamp").is_number_integer());

    EXPECT_EQ(world.methods(), (std::vector<std::string>{"get-auth-token", "set-user-info", "get-benchmark-resolutions",
                                   "get-cuid-state", "get-benchmark-list"}));
}

TEST_F(HeadlessBenchmark, AnUnreachableServiceEndsTheRunAndKeepsTheOldResult)
{
    std::ofstream(work + "/r.json") << "earlier result";
    use_service("http://127.0.0.1:1/v1/api");
    const Outcome r = run("r.json");
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_EQ(r.err.size(), 1u);
    EXPECT_EQ(r.err[0], "Velgrane Benchmark error: Couldn't connect to server");
    ASSERT_EQ(r.out.size(), 1u);
    EXPECT_EQ(r.out[0].rfind("velgrane-usercpp velgraned api url", 0), 0u);
    EXPECT_EQ(velgrane::test::read_text(work + "/r.json"), "earlier result");
}

TEST_F(HeadlessBenchmark, AMissingResultFolderIsTheFileError)
{
    answer_resolutions("[]");
    const Outcome r = run("missing/r.json");
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_EQ(r.err.size(), 1u);
    EXPECT_EQ(r.err[0], "Velgrane Benchmark error: missing/r.json could not be written: No such file or directory");
    EXPECT_NE(r.out.back(), "result file: missing/r.json");
    EXPECT_FALSE(std::filesystem::exists(work + "/missing"));
}

TEST_F(HeadlessBenchmark, FailedResolutionsAreRecordedEachOnItsOwnAndFailTheRun)
{
    answer_resolutions(failing);
    const Outcome r = run("r.json");
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_EQ(r.err.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(r.err[i].rfind("Velgrane Benchmark error: GPU device error: resolution 0x0", 0), 0u) << r.err[i];
    }
    EXPECT_EQ(r.err[2], R"(Velgrane Benchmark error: 2 of 2 resolutions failed: "#1", "#2")");
    EXPECT_EQ(r.out.back(), "result file: r.json");

    const json measurement = result_measurement("r.json");
    ASSERT_EQ(measurement.size(), 2u);
    for (const char* id : {"#1", "#2"}) {
        EXPECT_EQ(measurement.at(id).at("count"), 0) << id;
    }
}

TEST_F(HeadlessBenchmark, NoResolutionToMeasureFailsTheRunAfterTheFileIsWritten)
{
    for (const char* list : {"null", "[]"}) {
        SCOPED_TRACE(list);
        answer_resolutions(list);
        const Outcome r = run("r.json");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, std::vector<std::string>{"Velgrane Benchmark error: no resolution was measured"});
        EXPECT_EQ(r.out.back(), "result file: r.json");
        EXPECT_EQ(result_measurement("r.json"), nullptr);
    }
}

TEST_F(HeadlessBenchmark, TheResultCanGoToStandardOutput)
{
    answer_resolutions(failing);
    const Outcome r = run("/dev/stdout", false);
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_EQ(r.err.size(), 3u);
    EXPECT_EQ(r.err[2], R"(Velgrane Benchmark error: 2 of 2 resolutions failed: "#1", "#2")");
    // The client's URL line, then the document.
    ASSERT_GE(r.out.size(), 2u);
    EXPECT_EQ(r.out[0].rfind("velgrane-usercpp velgraned api url", 0), 0u);
    std::string document;
    for (std::size_t i = 1; i < r.out.size(); ++i) {
        document += r.out[i] + "\n";
    }
    EXPECT_EQ(json::parse(document).at("benchmark").at("measurement").size(), 2u);
}

} // namespace
