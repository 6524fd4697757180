// The container handling when the backend offers no device at all, or its enumeration fails;
// built once per case with the backend or environment that gives it.
#include "tests/engine/service_store.h"

#include <gtest/gtest.h>

namespace {

using namespace engine_test;
using velgrane::Error;
using Seq = std::vector<std::string>;

using ContainerWithoutDevice = ServiceStore;

TEST_F(ContainerWithoutDevice, OneErrorAndNoService)
{
    start();
    store->push_container({"bench", ""});
#if defined(VELGRANE_NO_DEVICE_EMPTY_LIST)
    ASSERT_TRUE(trace->wait_for("error update container"));
    // Long enough for the pause and a retrieval, had either followed.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(trace->sequence(), (Seq{"action 3/1", "error update container"}));
    EXPECT_EQ(trace->errors().at(0).error, Error(300, "No one GPU device is available..."));
#else
    ASSERT_TRUE(trace->wait_for("action 3/4"));
    EXPECT_EQ(trace->sequence(), (Seq{"action 3/1", "error update container", "action 3/4"}));
    EXPECT_EQ(trace->errors().at(0).error.value(), 400);
#endif
    EXPECT_TRUE(world.methods().empty());
    EXPECT_TRUE(store->get_devices().empty());
}

} // namespace
