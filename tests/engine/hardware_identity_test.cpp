/*
 * Checks how a device name becomes the display name and the id of the local hardware.
 */
#include "engine/hardware_identity.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalHardware, NameAndIdFromTheDeviceName)
{
    struct Case {
        const char* device;
        const char* name;
        const char* id;
    };
    // The ids fit the name after "Your ", lowercased, without parentheses and with other
    // punctuation and spaces as dashes. An empty device leaves " (v7.4)", which gives "-v7-4".
    const Case cases[] = {
        {"GPU X 1.0", "Your GPU X 1.0 (v7.4)", "gpu-x-1-0-v7-4"},
        {"pthread-Intel(R) Xeon(R)", "Your pthread-Intel(R) Xeon(R) (v7.4)", "pthread-intelr-xeonr-v7-4"},
        {"", "Your  (v7.4)", "-v7-4"},
        // Each byte of a two-byte character becomes its own dash.
        {"Caf\xc3\xa9", "Your Caf\xc3\xa9 (v7.4)", "caf---v7-4"},
        {"A_B/C", "Your A_B/C (v7.4)", "a-b-c-v7-4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(velgrane::benchmark::local_hardware_name(c.device), c.name);
        EXPECT_EQ(velgrane::benchmark::local_hardware_id(c.device), c.id);
    }
}

} // namespace
