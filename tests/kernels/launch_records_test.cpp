// The 32-bit extent and launch geometry as a kernel reads them: the host records have the
// device's size and field order.

#include "gpu/command_encoder.h"
#include "tests/kernels/support/device_probe.h"

#include <gtest/gtest.h>

namespace velgrane {
namespace {

TEST(KernelLaunchRecords, TheDeviceReadsTheHostRecordsFieldForField)
{
    const VLGR_ComputeSize geometry{{1920, 1088, 3}, {16, 8, 1}, 2040};
    const auto values = test::probe_record(R"CL(
__kernel void kernel_probe_record(__global float* out, VLGR_ComputeSize record)
{
    out[0] = (float)sizeof(VLGR_Size);
    out[1] = (float)sizeof(VLGR_ComputeSize);
    out[2] = (float)record.grid.width;
    out[3] = (float)record.grid.depth;
    out[4] = (float)record.block.height;
    out[5] = (float)record.threads_in_grid;
}
)CL",
        &geometry, sizeof(geometry), 6);
    EXPECT_EQ(values[0], float(sizeof(VLGR_Size)));
    EXPECT_EQ(values[1], float(sizeof(VLGR_ComputeSize)));
    EXPECT_EQ(values[2], 1920.0f);
    EXPECT_EQ(values[3], 3.0f);
    EXPECT_EQ(values[4], 8.0f);
    EXPECT_EQ(values[5], 2040.0f);
}

} // namespace
} // namespace velgrane
