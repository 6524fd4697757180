#include "app/headless.h"
#include "engine/benchmark_store.h"
#include "gpu/device_cache.h"
#include "gpu/texture_pool.h"
#include "tests/engine/gpu_fixture.h"
#include "tests/engine/store_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>

namespace {

using namespace std::chrono_literals;
using velgrane::benchmark::store_test_access;
using store_t = velgrane::benchmark::state;
using kind = store_t::action_kind;
using status = store_t::action_status;

// The whole headless path on the PoCL device: the container's end starts the run, the
// processing worker pushes the frames and the run's end, the path goes to a stand-in writer.
TEST(HeadlessRun, BenchmarkOnTheDevicePrintsItsFramesInOrder)
{
    auto& cache = velgrane::gpu_device_cache::instance();
    const void* device = cache.get_default_device();
    ASSERT_NE(device, nullptr);

    std::string out_text, err_text;
    int code = -1;
    {
        store_t store;
        store_test_access::set_devices(store, cache.get_device_list(), device, 0);
        store_test_access::set_resolutions(store, {
            {"r1", "a", 64, 36},
            {"huge", "wider than any device", std::numeric_limits<std::uint32_t>::max(), 8},
            {"r3", "b", 32, 18},
        });
        store_test_access::set_qos(store, 0);
        store_test_access::set_processing_state(store, engine_test::with_test_canvas(velgrane::benchmark::default_benchmark_state()));
        store.run(-1);
        auto writer = store.result_path_subject.get_observable().subscribe(
            [&](const std::string&) { store.emit_action(kind::result_file, status::done); });

        std::ostringstream out, err;
        velgrane::app::OutputLines lines(out, err);
        velgrane::ProgramSettings settings;
        settings.output_path = "r.json";
        settings.verbose = true;
        // An empty id passes the store's container handler by, which would open a container
        // and call the service; this test supplies their results itself.
        settings.container_id.clear();
        velgrane::app::HeadlessRun run(store, settings, lines);
        velgrane::app::cl_run(run);
        store.emit_action(kind::container, status::done);
        // Generous: on a fresh clone the first run compiles the whole kernel library.
        code = run.wait(540s);
        // The frames' grain textures wait in the pool for the next frame until the ordered
        // shutdown hands them back while the device cache still lives.
        EXPECT_GT(velgrane::TexturePool::instance().usage().idle_textures, 0u);
        store.shutdown();
        EXPECT_EQ(velgrane::TexturePool::instance().usage().idle_textures, 0u);
        writer.unsubscribe();
        out_text = out.str();
        err_text = err.str();
    }

    // The file was written, but with a failed resolution the run has not succeeded.
    EXPECT_EQ(code, velgrane::app::run_failed) << err_text;
    std::istringstream text(out_text);
    std::string line;
    ASSERT_TRUE(std::getline(text, line));
    EXPECT_EQ(line, "progress on: " + velgrane::device::get_name(device));
    float last = -1;
    for (int frame = 0; frame < 20; ++frame) {
        ASSERT_TRUE(std::getline(text, line)) << frame;
        float percent = 0, fps = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "progress: %f%%, %ffps", &percent, &fps), 2) << line;
        EXPECT_GT(percent, last) << line;
        last = percent;
    }
    ASSERT_TRUE(std::getline(text, line));
    EXPECT_EQ(line, "result file: r.json");
    EXPECT_FALSE(std::getline(text, line)) << line;

    // The failed resolution is reported, the run went on past it, and the end names it.
    EXPECT_EQ(err_text.rfind("Velgrane Benchmark error: GPU device error: ", 0), 0u) << err_text;
    EXPECT_EQ(std::count(err_text.begin(), err_text.end(), '\n'), 2) << err_text;
    EXPECT_TRUE(err_text.ends_with("\nVelgrane Benchmark error: 1 of 3 resolutions failed: \"huge\"\n")) << err_text;
}

} // namespace
