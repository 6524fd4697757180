#include "network/signing/ed25519.h"
#include "network/transport/transport.h"
#include "tools/service/standin.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace velgrane::network {
namespace {

using nlohmann::json;
using service::Fault;
using service::StandIn;

std::unique_ptr<StandIn> start_standin(bool tls = false)
{
    service::StandInOptions options;
    const auto seed = ed25519::Seed::generate();
    EXPECT_TRUE(seed.has_value());
    options.api_public_key = ed25519::keys::Pair::from_private(ed25519::keys::Private::expand(*seed).encode())->public_key;
    options.tls = tls;
    auto standin = StandIn::start(std::move(options));
    EXPECT_TRUE(standin.has_value()) << standin.error().message();
    return std::move(*standin);
}

TEST(TransportTest, SendsTheExactEnvelope)
{
    const auto standin = start_standin();
    const HttpRpc rpc(standin->url());

    ed25519::Data<32> cuid;
    cuid.fill(0x42);
    ed25519::Data<64> signature;
    signature.fill(0x17);
    const std::string c = cuid.encode();
    const std::string s = signature.encode();

    struct Case {
        std::string method;
        json params;
        std::uint32_t id;
        std::string body;
    };
    const Case cases[] = {
        {"get-cuid-state", {{"signature", s}, {"cuid", c}}, 0,
            R"({"id":"0","jsonrpc":"2.0","method":"get-cuid-state","params":{"cuid":")" + c + R"(","signature":")" + s
                + R"("}})"},
        {"get-benchmark-list", {{"signature", "x"}, {"all", true}, {"cuid", "y"}}, 4294967295u,
            R"({"id":"4294967295","jsonrpc":"2.0","method":"get-benchmark-list","params":{"all":true,"cuid":"y","signature":"x"}})"},
        {"set-user-info", {{"full-name", "Ren\xc3\xa9"}, {"nested", {{"b", 1}, {"a", {{"d", 1}, {"c", 2}}}}}}, 12,
            "{\"id\":\"12\",\"jsonrpc\":\"2.0\",\"method\":\"set-user-info\",\"params\":{\"full-name\":\"Ren\xc3\xa9\","
            "\"nested\":{\"a\":{\"c\":2,\"d\":1},\"b\":1}}}"},
        {"get-benchmark-resolutions", nullptr, 7,
            R"({"id":"7","jsonrpc":"2.0","method":"get-benchmark-resolutions","params":null})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto reply = rpc.call(c.method, c.params, c.id, 5);
        ASSERT_TRUE(reply.has_value()) << reply.error().message();
        EXPECT_EQ(reply->at("id"), std::to_string(c.id));
        EXPECT_TRUE(reply->contains("error") || reply->contains("result"));
    }
    const auto received = standin->received();
    ASSERT_EQ(received.size(), std::size(cases));
    for (std::size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].body, cases[i].body);
        EXPECT_EQ(received[i].path, "/v1/api");
        EXPECT_EQ(received[i].content_type, "application/x-www-form-urlencoded");
    }
}

TEST(TransportTest, InvalidUtf8IsRefusedBeforeSending)
{
    const auto standin = start_standin();
    const auto reply = HttpRpc(standin->url()).call("set-user-info", {{"name", "ab\xc3("}}, 0, 5);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().value(), 400);
    EXPECT_NE(reply.error().message().find("[json.exception.type_error.316] invalid UTF-8"), std::string::npos) << reply.error().message();
    EXPECT_TRUE(standin->received().empty());
}

// Replies that are JSON come back as they are, whatever their HTTP status or members.
TEST(TransportTest, JsonRepliesAreReturnedUnchanged)
{
    const auto standin = start_standin();
    const HttpRpc rpc(standin->url());
    const std::pair<Fault, json> cases[] = {
        {Fault::error(7, "m"), {{"error", {{"code", 7}, {"message", "m"}}}, {"id", nullptr}, {"jsonrpc", "2.0"}}},
        {Fault::error_without_code("m"), {{"error", {{"message", "m"}}}, {"id", nullptr}, {"jsonrpc", "2.0"}}},
        {Fault::http_500(7, "m"), {{"error", {{"code", 7}, {"message", "m"}}}, {"id", nullptr}, {"jsonrpc", "2.0"}}},
        {Fault::reply(R"({"error":{"code":1},"result":[1]})"), {{"error", {{"code", 1}}}, {"result", {1}}}},
        {Fault::reply("{}"), json::object()},
    };
    for (const auto& [fault, expected] : cases) {
        SCOPED_TRACE(expected.dump());
        standin->inject("get-benchmark-list", fault, 1);
        const auto reply = rpc.call("get-benchmark-list", json::object(), 1, 5);
        ASSERT_TRUE(reply.has_value()) << reply.error().message();
        EXPECT_EQ(*reply, expected);
    }
}

// Every other fault is Error 400 with the text of whatever failed.
TEST(TransportTest, FailuresBecomeError400)
{
    const auto standin = start_standin();
    const HttpRpc rpc(standin->url());
    struct Case {
        const char* label;
        Fault fault;
        std::int64_t timeout;
        std::string message_part;
    };
    const Case cases[] = {
        {"malformed JSON", Fault::malformed_json(), 5, "[json.exception.parse_error.101]"},
        {"HTML page", Fault::html_body(), 5, "[json.exception.parse_error.101]"},
        {"empty body", Fault::reply(""), 5, "[json.exception.parse_error.101]"},
        {"dropped connection", Fault::drop_connection(), 5, "Server returned nothing (no headers, no data)"},
        {"delay past the time-out", Fault::delay_for(std::chrono::milliseconds(4000)), 1, "Timeout was reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        standin->inject("get-auth-token", c.fault, 1);
        const auto reply = rpc.call("get-auth-token", json::object(), 3, c.timeout);
        ASSERT_FALSE(reply.has_value()) << reply->dump();
        EXPECT_EQ(reply.error().value(), 400);
        EXPECT_NE(reply.error().message().find(c.message_part), std::string::npos) << reply.error().message();
    }
}

TEST(TransportTest, RefusedConnection)
{
    // A bound socket that does not listen: its port refuses connections and stays taken.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/v1/api";

    const auto reply = HttpRpc(url).call("get-auth-token", json::object(), 0, 5);
    ::close(fd);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), Error(400, "Couldn't connect to server"));
}

TEST(TransportTest, SelfSignedCertificateIsRejectedBeforeTheBody)
{
    const auto standin = start_standin(true);
    ASSERT_EQ(standin->url().rfind("https://", 0), 0u);
    const auto reply = HttpRpc(standin->url()).call("get-auth-token", json::object(), 0, 5);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), Error(400, "SSL peer certificate or SSH remote key was not OK"));
    EXPECT_TRUE(standin->received().empty());
}

TEST(TransportTest, PlainHttpOnlyOnLoopback)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://benchmark.example.invalid/v1/api", true},
        {"HTTPS://benchmark.example.invalid/v1/api", true},
        {"http://127.0.0.1:8080/v1/api", true},
        {"http://127.44.0.9/v1/api", true},
        {"http://localhost:1/v1/api", true},
        {"http://[::1]:80/v1/api", true},
        {"http://benchmark.example.invalid/v1/api", false},
        {"http://10.0.0.1/v1/api", false},
        {"http://127.0.0.1.example.invalid/v1/api", false},
        {"http://[::2]/v1/api", false},
        {"ftp://127.0.0.1/v1/api", false},
        {"file:///etc/passwd", false},
        {"", false},
        {"not a url", false},
    };
    for (const auto& [url, allowed] : cases) {
        SCOPED_TRACE(url);
        const Error e = check_service_url(url);
        EXPECT_EQ(!e, allowed) << e.message();
        if (e) {
            EXPECT_EQ(e.value(), 400);
        }
    }
    const auto refused = HttpRpc("http://user:secret@benchmark.example.invalid/v1/api").call("m", nullptr, 0, 5);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().value(), 400);
    EXPECT_EQ(refused.error().message().find("secret"), std::string::npos);
}

TEST(TransportTest, ExecuteTurnsExceptionsIntoErrors)
{
    const auto fine = HttpRpc::execute([]() -> Expected<int> { return 5; });
    EXPECT_EQ(fine, Expected<int>(5));
    const auto thrown = HttpRpc::execute([]() -> Expected<int> { throw std::runtime_error("body failed"); });
    EXPECT_EQ(thrown, Expected<int>(unexpected_error(400, "body failed")));
    const auto parse = HttpRpc::execute([]() -> JsonResult { return json::parse("{"); });
    ASSERT_FALSE(parse.has_value());
    EXPECT_NE(parse.error().message().find("parse_error"), std::string::npos);

    std::string buffer = "a";
    char data[] = "bcdef";
    EXPECT_EQ(HttpRpc::write_callback(data, 2, 2, &buffer), 4u);
    EXPECT_EQ(buffer, "abcde");
}

} // namespace
} // namespace velgrane::network
