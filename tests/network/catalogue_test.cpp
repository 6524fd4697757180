#include "network/client/client.h"
#include "tests/network/service_world.h"
#include "tests/platform/support/profile_fixtures.h"

#include <gtest/gtest.h>

namespace velgrane::network {
namespace {

using nlohmann::json;
using service::Fault;

class Catalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = world.client();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with a
        // client that failed to log in.
        ASSERT_TRUE(client->login(true).has_value());
    }
    // The suffix the last request's signature gives.
    std::string last_suffix() const
    {
        // Reads the newest request, so the result is right only until the next call. The cuid
        // comes first and both values go in as sent, without URL escaping.
        const json params = world.requests().back().at("params");
        return "cuid=" + params.at("cuid").get<std::string>() + "&signature=" + params.at("signature").get<std::string>();
    }

    test::ServiceWorld world;
    std::shared_ptr<Client> client;
};

TEST_F(Catalogue, ProfileListsComeBackWithSignedDownloadAddresses)
{
    // Complete film and print records, and camera records with few members.
    const json films = {test::film_record("f1", 1, "/LUTs/film/f1.mlut"), test::film_record("f2", 1, "/LUTs/film/f2.mlut")};
    world.standin().inject("get-film-profile-list", Fault::reply(json{{"result", films}}.dump()));
    world.standin().inject("get-print-profile-list", Fault::reply(json{{"result", films}}.dump()));
    // The first address already carries a query, and the second record has no address at all.
    world.standin().inject("get-camera-profile-list",
        Fault::reply(R"({"result":[{"id":"c1","url":"https://cdn/c1.clut?v=2"},{"id":"c2"}]})"));

    // The two getters share one member pointer type, so one loop can hold both to the same checks.
    // The suffix is read anew in each pass because each call records its own request.
    for (const auto& call : {&Client::get_film_profile_list, &Client::get_print_profile_list}) {
        const auto list = ((*client).*call)();
        ASSERT_TRUE(list.has_value()) << list.error().message();
        ASSERT_EQ(list->size(), 2u);
        EXPECT_EQ((*list)[0].id, "f1");
        EXPECT_EQ((*list)[0].url, "https://profiles.invalid/f1?" + last_suffix());
        EXPECT_EQ((*list)[1].url, "https://profiles.invalid/f2?" + last_suffix());
        EXPECT_EQ((*list)[0].local_path, "/LUTs/film/f1.mlut");
    }
    const auto camera = client->get_camera_profile_list();
    ASSERT_TRUE(camera.has_value()) << camera.error().message();
    ASSERT_EQ(camera->size(), 2u);
    // The address has a query already, so the suffix is joined with "&" where the film addresses
    // above take "?".
    EXPECT_EQ((*camera)[0].url, "https://cdn/c1.clut?v=2&" + last_suffix());
    // A record without an address keeps the default one, with no suffix added to it.
    EXPECT_EQ((*camera)[1].url, camera::ProfileInfo().url);
    EXPECT_EQ((*camera)[1].id, "c2");
}

TEST_F(Catalogue, ObjectNullAndFailingResults)
{
    // An object in place of an array is read as the list of its values in key order.
    // nlohmann::json sorts object keys, so "a" comes before "z" although the reply names "z"
    // first.
    world.standin().inject("get-camera-profile-list", Fault::reply(R"({"result":{"z":{"id":"late"},"a":{"id":"early"}}})"), 1);
    const auto ordered = client->get_camera_profile_list();
    ASSERT_TRUE(ordered.has_value()) << ordered.error().message();
    ASSERT_EQ(ordered->size(), 2u);
    EXPECT_EQ((*ordered)[0].id, "early");
    EXPECT_EQ((*ordered)[1].id, "late");

    // A null result is an empty list, while a reply with no result member is an error, as the last
    // case below shows.
    world.standin().inject("get-film-profile-list", Fault::reply(R"({"result":null})"), 1);
    const auto none = client->get_film_profile_list();
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());

    struct Case {
        const char* reply;
        Error error; // code only when the message is empty
    };
    // A member of the wrong type fails the whole list with 400, unlike a member that is left out.
    // The reply without a result also gives 400, but with a fixed message.
    const Case cases[] = {
        {R"({"result":[{"id":1}]})", Error(400)},
        {R"({"result":[{"url":7}]})", Error(400)},
        {R"({})", Error(400, "Getting profile list error...")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        world.standin().inject("get-film-profile-list", Fault::reply(c.reply), 1);
        const auto failed = client->get_film_profile_list();
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error().value(), c.error.value());
        // The full error is compared only where the message is fixed. For the type errors the code
        // alone is part of the expectation.
        if (c.error.message() == "Getting profile list error...") {
            EXPECT_EQ(failed.error(), c.error);
        }
    }

    // Every member of a film or print record is optional: an incomplete item keeps the defaults
    // for what it leaves out and does not fail the list.
    world.standin().inject("get-film-profile-list", Fault::reply(R"({"result":[{"id":"f"},{"caption":"c"},3]})"), 1);
    const auto partial = client->get_film_profile_list();
    ASSERT_TRUE(partial.has_value()) << partial.error().message();
    ASSERT_EQ(partial->size(), 3u);
    common::profile::ProfileInfo expected;
    expected.id = "f";
    EXPECT_EQ((*partial)[0], expected);
    expected = {};
    expected.caption = "c";
    EXPECT_EQ((*partial)[1], expected);
    // The bare number 3 is not an object, yet it still takes a place in the list as a record with
    // nothing set.
    EXPECT_EQ((*partial)[2], common::profile::ProfileInfo());

    // The stand-in's own answer: an empty list.
    const auto empty = client->get_print_profile_list();
    ASSERT_TRUE(empty.has_value()) << empty.error().message();
    EXPECT_TRUE(empty->empty());
}

TEST_F(Catalogue, CameraReferences)
{
    world.standin().inject("get-camera-references", Fault::reply(R"({"result":{}})"), 1);
    const auto empty = client->get_camera_references();
    ASSERT_TRUE(empty.has_value()) << empty.error().message();
    EXPECT_TRUE(empty->vendors.empty() && empty->models.empty() && empty->formats.empty());
    // With exactly two parameters, and both names present, nothing else can have been sent along.
    const json params = world.requests().back().at("params");
    EXPECT_EQ(params.size(), 2u);
    EXPECT_TRUE(params.contains("cuid") && params.contains("signature"));

    // Items are kept as raw JSON, so an object and plain strings are both accepted. The absent
    // camera_formats leaves its list empty.
    world.standin().inject("get-camera-references",
        Fault::reply(R"({"result":{"camera_vendors":[{"id":"v"}],"camera_models":["m1","m2"]}})"), 1);
    const auto filled = client->get_camera_references();
    ASSERT_TRUE(filled.has_value()) << filled.error().message();
    EXPECT_EQ(filled->vendors, (std::vector<json>{json{{"id", "v"}}}));
    EXPECT_EQ(filled->models, (std::vector<json>{"m1", "m2"}));
    EXPECT_TRUE(filled->formats.empty());

    // A list that is present but is not an array fails the call, whereas an absent one does not.
    world.standin().inject("get-camera-references", Fault::reply(R"({"result":{"camera_formats":"x"}})"), 1);
    const auto wrong = client->get_camera_references();
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().value(), 400);
}

} // namespace
} // namespace velgrane::network
