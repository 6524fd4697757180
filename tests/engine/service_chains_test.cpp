/*
 * Runs the store against a test service and checks the chains of calls behind three operations:
 * opening the container, which fetches the resolutions and the benchmark list, uploading the local
 * record, and changing a record's published flag. The last two refresh the list when they succeed.
 * Replies and errors are injected per service method, and the trace records actions, lists and
 * errors in order. The chains triggered by a push or an action complete later, so tests clear the
 * trace, trigger the step and wait for its last event before comparing sequences.
 */
#include "tests/engine/service_store.h"
#include "tests/engine/store_access.h"
#include "tools/service/standin.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace engine_test;
using velgrane::Error;
using velgrane::benchmark::Hardware;
using velgrane::benchmark::store_test_access;
using velgrane::service::Fault;
using Seq = std::vector<std::string>;

// The id appears literally in the publish tests, so changing it here means changing it there.
std::shared_ptr<Hardware> local_record()
{
    auto h = std::make_shared<Hardware>();
    h->id = "gpu-x-v7-4";
    h->name = "Your GPU X (v7.4)";
    h->is_published = true;
    h->measurement["r1"] = {10, std::chrono::milliseconds(500)};
    return h;
}

std::string hardware_reply(const std::vector<Hardware>& records)
{
    // Starts as an explicit array, because a default json value is null and an empty input would
    // then be sent as null. The order of the records is kept, which matters where two share an id.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& h : records) {
        list.push_back(Hardware::to_json(h));
    }
    return nlohmann::json{{"result", list}}.dump();
}

using ServiceChains = ServiceStore;

TEST_F(ServiceChains, RetrievalStoresTheResolutionsAndPublishesTheList)
{
    start();
    ASSERT_TRUE(open_container());
    // The number after "list" is the length of the pushed list, here empty.
    EXPECT_EQ(trace->sequence(), (Seq{"action 3/1", "list 0", "action 3/2", "state"}));
    EXPECT_EQ(store->get_resolutions(), velgrane::service::default_resolutions());
    // The order of the calls is part of the check: the list is asked for only after the
    // resolutions and the login state.
    EXPECT_EQ(world.methods(), (Seq{"get-auth-token", "set-user-info", "get-benchmark-resolutions", "get-cuid-state",
                                   "get-benchmark-list"}));
}

TEST_F(ServiceChains, MergeKeepsTheLocalRecordAndSortsWithoutAScoreFirst)
{
    const auto local = local_record();
    // A copy by value, since the store shares the original and a merge could change it unnoticed.
    const Hardware local_before = *local;
    store_test_access::set_current(*store, local);

    // Carries the local id with another name and time. It must neither replace the local record
    // nor be dropped as its duplicate.
    Hardware same_id;
    same_id.id = local->id;
    same_id.name = "Someone's GPU X";
    same_id.is_published = true;
    same_id.measurement["r1"] = {10, std::chrono::milliseconds(100)};
    Hardware unmeasured;
    unmeasured.id = "idle";
    unmeasured.name = "Never ran";
    Hardware twice_first = same_id;
    twice_first.id = "twice";
    twice_first.name = "first";
    Hardware twice_second = twice_first;
    twice_second.name = "second";
    twice_second.measurement["r1"] = {10, std::chrono::milliseconds(2000)};
    // The two records with the id "twice" are not adjacent in the reply, so dropping the earlier
    // one cannot rely on neighbours.
    world.standin().inject("get-benchmark-list", Fault::reply(hardware_reply({same_id, twice_first, unmeasured, twice_second})));

    start();
    ASSERT_TRUE(open_container());
    const auto lists = trace->lists();
    ASSERT_EQ(lists.size(), 1u);
    const auto& list = lists[0];
    // Four service records and the local one make five; the first "twice" gives way to the later
    // one, which leaves four.
    ASSERT_EQ(list.size(), 4u);
    // Ascending by score, the record without measurements first.
    EXPECT_EQ(list[0]->id, "idle");
    // A score of NaN compares false with every number, so a plain less-than could not place this
    // record; the order needs a rule of its own for it.
    EXPECT_TRUE(std::isnan(Hardware::score(*list[0])));
    // All three ran ten frames, so less time means a higher score: 2000 ms comes first, then the
    // local 500 ms, then 100 ms.
    EXPECT_EQ(*list[1], twice_second);
    EXPECT_EQ(*list[2], local_before);
    EXPECT_EQ(*list[3], same_id);
    // The pushed list is a copy; the store's local measurement is what this machine measured.
    EXPECT_EQ(*store->get_hardware(), local_before);
    const auto held = store_test_access::hardware_list(*store);
    ASSERT_EQ(held.size(), 4u);
    // The store's own list holds the very object that was set as current, while the pushed entries
    // checked below are all different objects.
    EXPECT_EQ(held[0], local);
    for (const auto& entry : list) {
        EXPECT_NE(entry, local);
    }
}

TEST_F(ServiceChains, FailuresKeepWhatWasStored)
{
    start();
    ASSERT_TRUE(open_container());
    const auto resolutions = store->get_resolutions();
    Hardware other;
    other.id = "other";
    other.name = "Other";
    world.standin().inject("get-benchmark-list", Fault::reply(hardware_reply({other})), 1);
    ASSERT_TRUE(open_container());
    // The stored list now has one known entry, which each failing case has to leave in place.
    ASSERT_EQ(store_test_access::hardware_list(*store).size(), 1u);

    struct Case {
        const char* name;
        const char* method;
        const char* title;
        // Whether the failing call comes late enough for the new resolutions to have been stored
        // already.
        bool resolutions_replaced;
    };
    // The login state is requested after the resolutions, yet its failure still leaves the old
    // ones in place: they are stored only once that whole step has succeeded.
    const Case cases[] = {
        {"login", "get-cuid-state", "get resolutions", false},
        {"user info", "set-user-info", "get resolutions", false},
        {"resolutions", "get-benchmark-resolutions", "get resolutions", false},
        {"list", "get-benchmark-list", "get benchmarks", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.standin().clear_faults();
        // A reply with a single resolution, so the size alone tells whether it was stored. In the
        // "resolutions" case the error injected next, for the same method, has to win over this
        // reply.
        world.standin().inject("get-benchmark-resolutions",
            Fault::reply(R"({"result":[{"id":"n1","name":"new","width":8,"height":8}]})"));
        world.standin().inject(c.method, Fault::error(77, "refused"));
        trace->clear();
        EXPECT_FALSE(open_container());
        // The first failure ends the chain: one error, one closing event, and no list pushed.
        EXPECT_EQ(trace->sequence(), (Seq{"action 3/1", std::string("error ") + c.title, "action 3/4"}));
        ASSERT_EQ(trace->errors().size(), 1u);
        EXPECT_EQ(trace->errors()[0].error, Error(77, "refused"));
        EXPECT_EQ(trace->errors()[0].detail, "");
        EXPECT_EQ(store->get_resolutions().size(), c.resolutions_replaced ? 1u : resolutions.size());
        const auto held = store_test_access::hardware_list(*store);
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(held[0]->id, "other");
        if (c.resolutions_replaced) {
            // Puts the earlier set back, so that the cases do not depend on their order.
            store_test_access::set_resolutions(*store, resolutions);
        }
    }
}

TEST_F(ServiceChains, UploadSendsTheLocalMeasurementAndRefreshes)
{
    start();
    ASSERT_TRUE(open_container());
    const auto local = local_record();
    store_test_access::set_current(*store, local);
    store->published_subject.on_next(true);
    // The flag is not necessarily set when the push returns, so this polls for up to 500 times 2
    // ms, about one second.
    for (int i = 0; i < 500 && !store->get_published(); ++i) {
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(store->get_published());
    trace->clear();

    store->emit_action(store_t::action_kind::upload, store_t::action_status::request);
    ASSERT_TRUE(trace->wait_for("state"));
    // The refresh after an upload reports 3/2 without a 3/1 before it, unlike opening the
    // container.
    EXPECT_EQ(trace->sequence(), (Seq{"action 4/1", "action 4/2", "list 1", "action 3/2", "state"}));
    const auto uploads = world.standin().uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0], *local);
    // The service's copy is this run: listed once, as the local record.
    const auto list = trace->lists().back();
    ASSERT_EQ(list.size(), 1u);
    // The service now returns the uploaded record as well, and since it equals the local one the
    // two are merged into a single entry.
    EXPECT_EQ(*list[0], *local);
}

TEST_F(ServiceChains, PublishChangeAsksTheServiceAndRefreshes)
{
    start();
    ASSERT_TRUE(open_container());
    store_test_access::set_current(*store, local_record());
    store->emit_action(store_t::action_kind::upload, store_t::action_status::request);
    ASSERT_TRUE(trace->wait_for("action 4/2"));
    // The first "state" came from opening the container, the second from the refresh after the
    // upload. Without this wait, late events could land in the trace after it is cleared.
    ASSERT_TRUE(trace->wait_for("state", 2));
    trace->clear();

    store->hardware_update_publish_subject.on_next({"gpu-x-v7-4", true});
    ASSERT_TRUE(trace->wait_for("state"));
    // A publish change has no 5/1 event of its own; the first sign of it is the outcome.
    EXPECT_EQ(trace->sequence(), (Seq{"action 5/2", "list 1", "action 3/2", "state"}));
    // The flag is checked on both sides, in the service's stored record and in the refreshed list.
    EXPECT_TRUE(world.standin().uploads().at(0).is_published);
    EXPECT_TRUE(trace->lists().back().at(0)->is_published);

    trace->clear();
    store->hardware_update_publish_subject.on_next({"unknown-id", false});
    ASSERT_TRUE(trace->wait_for("action 5/4"));
    EXPECT_EQ(trace->sequence(), (Seq{"error update benchmark", "action 5/4"}));
    // The rejected update is the last call the service saw, so a failure triggers no refresh.
    EXPECT_EQ(world.methods().back(), "update-hardware-benchmark");
}

TEST_F(ServiceChains, UploadAndUpdateThatCannotBeMadeAreAnswered)
{
    start();
    // No client yet: the container was never pushed.
    store_test_access::set_current(*store, local_record());
    // Without a client, both requests must still be answered with a failure event, or whoever sent
    // them would wait for good.
    store->emit_action(store_t::action_kind::upload, store_t::action_status::request);
    ASSERT_TRUE(trace->wait_for("action 4/4"));
    store->hardware_update_publish_subject.on_next({"gpu-x-v7-4", true});
    ASSERT_TRUE(trace->wait_for("action 5/4"));

    // A client, but no local measurement to upload.
    store_test_access::set_current(*store, nullptr);
    ASSERT_TRUE(open_container());
    trace->clear();
    store->emit_action(store_t::action_kind::upload, store_t::action_status::request);
    ASSERT_TRUE(trace->wait_for("action 4/4"));
    EXPECT_EQ(trace->sequence(), (Seq{"action 4/1", "error upload benchmark", "action 4/4"}));
    // The request is turned down before a record reaches the service.
    EXPECT_TRUE(world.standin().uploads().empty());

    // A refused upload reports the service's error.
    store_test_access::set_current(*store, local_record());
    world.standin().inject("upload-hardware-benchmark", Fault::error(9, "full"));
    trace->clear();
    store->emit_action(store_t::action_kind::upload, store_t::action_status::request);
    ASSERT_TRUE(trace->wait_for("action 4/4"));
    EXPECT_EQ(trace->sequence(), (Seq{"action 4/1", "error upload benchmark", "action 4/4"}));
    // The code and the text of the service's error come through unchanged.
    EXPECT_EQ(trace->errors().back().error, Error(9, "full"));
}

} // namespace
