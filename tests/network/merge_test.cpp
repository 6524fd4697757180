/*
 * Checks how the record of a local run and the records received from the service become one list.
 * The local record, when there is one, leads; the received ones follow in the order in which their
 * ids first appeared. A received record is recognised as the local run by more than its id, and
 * the local entry then takes over its details.
 */
#include "network/chains/merge_benchmarks.h"

#include <gtest/gtest.h>

#include <optional>

namespace velgrane::network {
namespace {

using benchmark::Hardware;

// Zero frames leave the record without any measurement. The time is the same in all others, so the
// frame count alone tells two runs with the same id apart.
Hardware record(std::string id, std::string name, bool published, std::int32_t frames)
{
    Hardware h;
    h.id = std::move(id);
    h.name = std::move(name);
    h.is_published = published;
    if (frames > 0) {
        h.measurement["r1"] = {frames, std::chrono::milliseconds(1000)};
    }
    return h;
}

TEST(MergeBenchmarks, LocalFirstServiceRecordsByIdTheLaterWinning)
{
    const Hardware local_before = record("gpu-x-v7-4", "Your GPU X (v7.4)", true, 10);
    struct Case {
        const char* name;
        bool with_local;
        std::vector<Hardware> received;
        std::vector<Hardware> expected; // after the local record, when there is one
        std::optional<Hardware> local_after; // when it differs from before
    };
    // In "one id twice" the ids arrive as a, b, a: the second a replaces the first but keeps its
    // place ahead of b. For the local id the measurement decides: 99 frames against the local 10
    // is another run and gets its own entry, while 10 against 10 is the same run, so the local
    // entry takes the received name and published flag.
    const Case cases[] = {
        {"nothing received", true, {}, {}},
        {"nothing at all", false, {}, {}},
        {"two records", false, {record("a", "A", true, 5), record("b", "B", false, 0)},
            {record("a", "A", true, 5), record("b", "B", false, 0)}},
        {"one id twice", true, {record("a", "first", false, 5), record("b", "B", true, 6), record("a", "second", true, 7)},
            {record("a", "second", true, 7), record("b", "B", true, 6)}},
        // Another machine's record under the local id is listed beside it; the local one stays.
        {"the local id", true, {record("gpu-x-v7-4", "Someone's GPU X", true, 99)},
            {record("gpu-x-v7-4", "Someone's GPU X", true, 99)}},
        // This run as the service keeps it after an upload is the local entry already listed.
        {"this run uploaded", true, {record("gpu-x-v7-4", "Uploaded as", false, 10), record("b", "B", true, 6)},
            {record("b", "B", true, 6)}, record("gpu-x-v7-4", "Uploaded as", false, 10)},
        {"this run's id without a local run", false, {record("gpu-x-v7-4", "GPU X", true, 10)},
            {record("gpu-x-v7-4", "GPU X", true, 10)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, because the merge may change the record it is given.
        const auto local = c.with_local ? std::make_shared<Hardware>(local_before) : nullptr;
        const auto list = merge_benchmarks(local, c.received);
        std::size_t at = 0;
        if (c.with_local) {
            ASSERT_FALSE(list.empty());
            // Compares pointers: the list has to hold the caller's own object, so that changes
            // made by the merge are seen through both.
            EXPECT_EQ(list[0], local);
            EXPECT_EQ(*local, c.local_after.value_or(local_before));
            at = 1;
        }
        // Fatal, because the loop below indexes the list by the expected count.
        ASSERT_EQ(list.size(), at + c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(*list[at + i], c.expected[i]) << i;
        }
    }
}

} // namespace
} // namespace velgrane::network
