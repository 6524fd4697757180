/*
 * Drives a store through opening a container and checks what it pushes, which device it selects
 * and where the program cache goes. Each test calls start() first, then opens a container and
 * compares the recorded trace with the expected order. In those traces "action 3/1" is the
 * container request, and "action 3/4" ends the ones that fail.
 */
#include "gpu/device_cache.h"
#include "gpu/program_cache_dir.h"
#include "tests/engine/service_store.h"
#include "tests/engine/store_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace engine_test;
using velgrane::Error;
using velgrane::benchmark::store_test_access;
using Seq = std::vector<std::string>;

using ContainerHandler = ServiceStore;

// The valid container opened afterwards raises the one request counted here, so the container with
// the empty id raised none, and no error either.
TEST_F(ContainerHandler, AContainerWithoutIdIsDropped)
{
    start();
    store->push_container({"", ""});
    ASSERT_TRUE(open_container());
    EXPECT_EQ(count("action 3/1"), 1u);
    EXPECT_TRUE(trace->errors().empty());
}

// Index -1 takes the default device and 0 the first in the list. Index 5 names none, which needs a
// machine with at most five devices: the store then reports error 300, keeps a null device with
// position 0 and still completes the retrieval.
TEST_F(ContainerHandler, SelectsTheAskedDeviceAndGoesOnWithoutOne)
{
    auto& cache = velgrane::gpu_device_cache::instance();
    const auto devices = cache.get_device_list();
    ASSERT_FALSE(devices.empty());
    const auto default_position = static_cast<std::int32_t>(
        std::find(devices.begin(), devices.end(), cache.get_default_device()) - devices.begin());
    struct Case {
        std::int32_t index;
        const void* device;
        std::int32_t position;
    };
    const Case cases[] = {
        {-1, cache.get_default_device(), default_position},
        {0, devices[0], 0},
        {5, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // The fixture is already set up when the body starts, so it is torn down first. Each case
        // then has its own store and trace, and errors of one case cannot show up in the next.
        TearDown();
        SetUp();
        start(c.index);
        // The retrieval runs whether or not the index named a device.
        ASSERT_TRUE(open_container());
        EXPECT_EQ(store_test_access::selected_device(*store), c.device);
        EXPECT_EQ(store->get_selected_index(), c.position);
        EXPECT_EQ(store->get_devices(), devices);
        if (c.device) {
            EXPECT_TRUE(trace->errors().empty());
            continue;
        }
        EXPECT_EQ(trace->sequence(), (Seq{"action 3/1", "error device index", "list 0", "action 3/2", "state"}));
        EXPECT_EQ(trace->errors().at(0).error, Error(300, "No one GPU device is available with the specified index 5"));
    }
}

TEST_F(ContainerHandler, PointsTheBinaryCacheIntoTheContainer)
{
    const std::string container = world.folder() + "/containers/velgrane/bench";
    const std::string cache = container + "/opencl_cache";
    start();
    ASSERT_TRUE(open_container());
    EXPECT_EQ(velgrane::opencl::get_cache_dir(), cache);
    EXPECT_TRUE(std::filesystem::is_directory(cache));

    // An existing folder is used as it is.
    std::ofstream(cache + "/kept.bin") << "x";
    ASSERT_TRUE(open_container());
    EXPECT_TRUE(std::filesystem::exists(cache + "/kept.bin"));
}

// The failure comes before the service is used: the trace ends in the failed action and the
// service has recorded no method call.
TEST_F(ContainerHandler, AContainerThatCannotBeOpenedIsAnError)
{
    start();
    EXPECT_FALSE(open_container("../outside"));
    EXPECT_EQ(trace->sequence(), (Seq{"action 3/1", "error update container", "action 3/4"}));
    EXPECT_EQ(trace->errors().at(0).error.value(), 400);
    EXPECT_TRUE(world.methods().empty());
}

TEST_F(ContainerHandler, AnUnreachableServiceFailsTheRetrievalAfterThePause)
{
    // Nothing listens on port 1 of the loopback interface.
    service_url.reset();
    service_url.emplace("error_string", "http://127.0.0.1:1/v1/api");
    std::chrono::steady_clock::time_point begun, failed;
    // The callback writes to the two locals by reference, so it is unsubscribed before they go out
    // of scope. The check in between is an EXPECT, which does not return early past that step.
    auto timing = store->action_subject.get_observable().subscribe([&](const store_t::action_t& a) {
        if (a.is(store_t::action_kind::container, store_t::action_status::request)) {
            begun = std::chrono::steady_clock::now();
        } else if (a.is(store_t::action_kind::container, store_t::action_status::failed)) {
            failed = std::chrono::steady_clock::now();
        }
    });
    start();
    EXPECT_FALSE(open_container());
    timing.unsubscribe();
    EXPECT_EQ(trace->sequence(), (Seq{"action 3/1", "error get resolutions", "action 3/4"}));
    EXPECT_EQ(trace->errors().at(0).error.value(), 400);
    // If the failed action never arrived, its time would still be the clock's epoch and the
    // difference could not reach 500 ms, so this check also covers a missing action.
    EXPECT_GE(failed - begun, 500ms);
    EXPECT_TRUE(store->get_resolutions().empty());
}

} // namespace
