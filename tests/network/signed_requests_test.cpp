#include "gpu/core/base64.h"
#include "network/client/client.h"
#include "platform/preferences.h"
#include "platform/secret_protection.h"
#include "platform/user.h"
#include "tests/network/service_world.h"

#include <gtest/gtest.h>

namespace velgrane::network {
namespace {

using nlohmann::json;
using service::Fault;

// The member names of the params, in the order they were sent.
std::vector<std::string> sent_member_order(const std::string& body)
{
    const auto params = body.find("\"params\":{");
    std::vector<std::string> names;
    const json parsed = json::parse(body).at("params");
    for (const auto& [name, value] : parsed.items()) {
        names.push_back(name);
    }
    // The parsed object is ordered by key; the text must show the same order.
    std::size_t at = params;
    for (const auto& name : names) {
        const auto found = body.find("\"" + name + "\":", at);
        EXPECT_NE(found, std::string::npos) << name;
        at = found;
    }
    return names;
}

TEST(SignedRequests, EveryRequestOfAClientTakesTheNextNumberFromZero)
{
    test::ServiceWorld world;
    const auto client = world.client();
    ASSERT_TRUE(client->login(true).has_value());
    ASSERT_TRUE(client->set_user_info().has_value());
    ASSERT_TRUE(client->get_benchmark_resolutions().has_value());
    ASSERT_TRUE(client->get_benchmark_list(true).has_value());
    // A second client counts for itself.
    ASSERT_TRUE(world.client()->login(true).has_value());

    std::vector<std::string> ids;
    for (const auto& r : world.requests()) {
        ids.push_back(r.at("id").get<std::string>());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"0", "1", "2", "3", "0"}));
}

TEST(SignedRequests, ParamsOfEachMethod)
{
    test::ServiceWorld world;
    const auto client = world.client();
    ASSERT_TRUE(client->login(true).has_value());
    ASSERT_TRUE(client->set_user_info().has_value());
    ASSERT_TRUE(client->get_benchmark_list(true).has_value());
    ASSERT_TRUE(client->get_print_profile_list().has_value());

    using Names = std::vector<std::string>;
    const auto received = world.standin().received();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(sent_member_order(received[0].body), (Names{"api-access-token", "cuid", "digest", "signature"}));
    EXPECT_EQ(sent_member_order(received[1].body),
        (Names{"client-name", "client-version", "cuid", "full-name", "name", "signature"}));
    EXPECT_EQ(sent_member_order(received[2].body), (Names{"all", "cuid", "signature"}));
    EXPECT_EQ(sent_member_order(received[3].body), (Names{"all", "cuid", "signature"}));

    const auto requests = world.requests();
    const json& info = requests[1].at("params");
    EXPECT_EQ(info.at("client-version"), "1110");
    EXPECT_EQ(info.at("client-name"), "");
    const platform::UserHolder user("bench", 0);
    EXPECT_EQ(info.at("name"), user.get_user_id());
    EXPECT_EQ(info.at("full-name"), user.get_user_name());
    EXPECT_EQ(requests[2].at("params").at("all"), true);
    EXPECT_EQ(requests[3].at("params").at("all"), true);

    // The cuid is the container's identity: the same for every request and every client.
    const std::string cuid = info.at("cuid");
    for (const auto& r : requests) {
        EXPECT_EQ(r.at("params").at("cuid"), cuid);
    }
    const auto later = world.client();
    ASSERT_TRUE(later->login(false).has_value());
    EXPECT_TRUE(later->get_benchmark_list(false).has_value());
    EXPECT_EQ(world.requests().back().at("params").at("cuid"), cuid);
    // It is kept protected: the stored text does not show the key.
    const auto raw = user.get(platform::preference_keys::client_identity);
    ASSERT_TRUE(raw.has_value() && raw->is_string());
    EXPECT_TRUE(platform::is_protected_secret(raw->get<std::string>()));
}

TEST(SignedRequests, TwoTokenRequestsSignDifferentDigests)
{
    test::ServiceWorld world;
    ASSERT_TRUE(world.client("a")->login(true).has_value());
    ASSERT_TRUE(world.client("b")->login(true).has_value());
    const auto requests = world.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].at("params").at("digest"), requests[1].at("params").at("digest"));
    EXPECT_NE(requests[0].at("params").at("cuid"), requests[1].at("params").at("cuid"));
}

TEST(BenchmarkCalls, UploadSendsTheCompactRecordAsBase64AndUpdateResolves)
{
    test::ServiceWorld world;
    const auto client = world.client();
    ASSERT_TRUE(client->login(true).has_value());

    benchmark::Hardware empty;
    empty.id = "gpu-a";
    empty.name = "Caf\xc3\xa9 GPU";
    benchmark::Hardware measured = empty;
    measured.id = "gpu-b";
    measured.measurement["r1"] = {10, std::chrono::milliseconds(250)};
    for (const auto* hardware : {&empty, &measured}) {
        SCOPED_TRACE(hardware->id);
        const auto uploaded = client->upload_hardware_benchmark(*hardware, true);
        ASSERT_TRUE(uploaded.has_value()) << uploaded.error().message();
        EXPECT_EQ(*uploaded, client.get());
        const json params = world.requests().back().at("params");
        const std::string compact = benchmark::Hardware::to_json(*hardware).dump();
        EXPECT_EQ(params.at("data"), base64::encode(compact, 76));
        EXPECT_EQ(base64::decode(params.at("data").get<std::string>()), compact);
        EXPECT_EQ(params.at("is_published"), true);
    }
    EXPECT_EQ(json::parse(base64::decode(world.requests()[1].at("params").at("data").get<std::string>())).at("measurement"),
        nullptr);
    EXPECT_EQ(world.standin().uploads().size(), 2u);

    // The stand-in answers the update with a null result.
    const auto updated = client->update_hardware_benchmark("gpu-b", false);
    ASSERT_TRUE(updated.has_value()) << updated.error().message();
    EXPECT_EQ(world.requests().back().at("params").at("id"), "gpu-b");
    const auto list = client->get_benchmark_list(true);
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 2u);
    EXPECT_FALSE(std::find_if(list->begin(), list->end(), [](const auto& h) { return h.id == "gpu-b"; })->is_published);

    // A record that cannot be written as JSON is refused before anything is sent.
    benchmark::Hardware broken = empty;
    broken.name = "\xff";
    const auto count = world.requests().size();
    const auto refused = client->upload_hardware_benchmark(broken, false);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().value(), 400);
    EXPECT_EQ(world.requests().size(), count);
}

TEST(BenchmarkCalls, ListsReadEveryItemOfTheResult)
{
    struct Case {
        const char* name;
        std::string reply;
        std::size_t count; // SIZE_MAX: the call fails with 400
    };
    const Case cases[] = {
        {"null result", R"({"result":null})", 0},
        {"object result", R"({"result":{"b":{"id":"b","name":"B","width":2,"height":2},"a":{"id":"a"}}})", 2},
        {"wrong type", R"({"result":[{"id":5,"name":"x","width":1,"height":1,"is_published":true,"measurement":null}]})", SIZE_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ServiceWorld world;
        const auto client = world.client();
        ASSERT_TRUE(client->login(true).has_value());
        world.standin().inject("get-benchmark-resolutions", Fault::reply(c.reply));
        world.standin().inject("get-benchmark-list", Fault::reply(c.reply));
        const auto resolutions = client->get_benchmark_resolutions();
        const auto hardware = client->get_benchmark_list(true);
        if (c.count == SIZE_MAX) {
            ASSERT_FALSE(resolutions.has_value());
            EXPECT_EQ(resolutions.error().value(), 400);
            ASSERT_FALSE(hardware.has_value());
            EXPECT_EQ(hardware.error().value(), 400);
            continue;
        }
        ASSERT_TRUE(resolutions.has_value()) << resolutions.error().message();
        ASSERT_TRUE(hardware.has_value()) << hardware.error().message();
        EXPECT_EQ(resolutions->size(), c.count);
        EXPECT_EQ(hardware->size(), c.count);
    }
}

TEST(BenchmarkCalls, AnIncompleteResolutionKeepsTheDefaults)
{
    test::ServiceWorld world;
    const auto client = world.client();
    ASSERT_TRUE(client->login(true).has_value());
    world.standin().inject("get-benchmark-resolutions",
        Fault::reply(R"({"result":[{"id":"r1","name":"HD","width":64,"height":36},{"id":"r2","name":"x","width":8}]})"));
    const auto resolutions = client->get_benchmark_resolutions();
    ASSERT_TRUE(resolutions.has_value()) << resolutions.error().message();
    ASSERT_EQ(resolutions->size(), 2u);
    EXPECT_EQ((*resolutions)[0], (benchmark::Resolution{"r1", "HD", 64, 36}));
    EXPECT_EQ((*resolutions)[1], benchmark::Resolution{});
}

TEST(BenchmarkCalls, ServiceErrorsReachTheCaller)
{
    struct Case {
        const char* name;
        Fault fault;
        Error error;
        Error user_info_error;
    };
    const Case cases[] = {
        {"error object", Fault::error(7, "m"), Error(7, "m"), Error(7, "m")},
        {"without code", Fault::error_without_code("m"), Error(500, "m"), Error(500, "m")},
        {"code zero", Fault::error(0, "m"), Error(500, "m"), Error(500, "m")},
        {"neither", Fault::reply(R"({"id":"1","jsonrpc":"2.0"})"), Error(400, "Getting profile list error..."),
            Error(400, "Sending user info error...")},
        {"http 500", Fault::http_500(9, "down"), Error(9, "down"), Error(9, "down")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ServiceWorld world;
        const auto client = world.client();
        ASSERT_TRUE(client->login(true).has_value());
        world.standin().inject("update-hardware-benchmark", c.fault);
        world.standin().inject("set-user-info", c.fault);
        const auto updated = client->update_hardware_benchmark("x", true);
        ASSERT_FALSE(updated.has_value());
        EXPECT_EQ(updated.error(), c.error);
        const auto informed = client->set_user_info();
        ASSERT_FALSE(informed.has_value());
        EXPECT_EQ(informed.error(), c.user_info_error);
    }
    for (const Fault& fault : {Fault::malformed_json(), Fault::html_body(), Fault::drop_connection()}) {
        test::ServiceWorld world;
        const auto client = world.client();
        ASSERT_TRUE(client->login(true).has_value());
        world.standin().inject("get-benchmark-list", fault);
        const auto list = client->get_benchmark_list(true);
        ASSERT_FALSE(list.has_value());
        EXPECT_EQ(list.error().value(), 400);
    }
}

} // namespace
} // namespace velgrane::network
