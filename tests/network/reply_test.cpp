#include "network/client/api_url.h"
#include "network/client/reply.h"
#include "tests/platform/support/test_support.h"

#include <gtest/gtest.h>

namespace velgrane::network {
namespace {

using nlohmann::json;

TEST(ReplyValue, MapsResultErrorAndNeither)
{
    struct Case {
        const char* reply;
        int code; // 0: success with the "result" value
        const char* message;
    };
    const Case cases[] = {
        {R"({"result":[1,2]})", 0, ""},
        {R"({"result":null,"error":{"code":7,"message":"m"}})", 0, ""},
        {R"({"error":{"message":"m"}})", 500, "m"},
        {R"({"error":{"code":7,"message":"m"}})", 7, "m"},
        // A code of 0 would make the rejection read as success.
        {R"({"error":{"code":0,"message":"m"}})", 500, "m"},
        {R"({"error":{"code":true,"message":"m"}})", 1, "m"},
        {R"({"error":{"code":7.9,"message":"m"}})", 7, "m"},
        {R"({"error":{"code":1e30,"message":"m"}})", 500, "m"},
        // Whole numbers outside 32 bits have no code either, rather than their low 32 bits.
        {R"({"error":{"code":4294967297,"message":"m"}})", 500, "m"},
        {R"({"error":{"code":-2147483649,"message":"m"}})", 500, "m"},
        {R"({"error":{"code":18446744073709551615,"message":"m"}})", 500, "m"},
        {R"({"error":{"code":2147483647,"message":"m"}})", 2147483647, "m"},
        {R"({"error":{"code":-2147483648,"message":"m"}})", -2147483647 - 1, "m"},
        {R"({})", 602, "default"},
        {R"([])", 602, "default"},
        {R"(null)", 602, "default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const json reply = json::parse(c.reply);
        const auto value = reply_value(reply, 602, "default");
        if (c.code == 0) {
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(*value, reply.at("result"));
        } else {
            ASSERT_FALSE(value.has_value());
            EXPECT_EQ(value.error().value(), c.code);
            EXPECT_EQ(value.error().message(), c.message);
        }
    }
}

TEST(ReplyValue, MalformedErrorObjectsRaiseTheJsonError)
{
    for (const char* reply : {R"({"error":{"code":7}})", R"({"error":"down"})", R"({"error":{"code":"x","message":"m"}})",
             R"({"error":{"code":7,"message":3}})"}) {
        SCOPED_TRACE(reply);
        EXPECT_THROW(reply_value(json::parse(reply), 400, "d"), json::exception);
    }
}

TEST(ReplyValue, TransferFailurePassesUnchanged)
{
    const auto value = reply_value(unexpected_error(400, "Couldn't connect to server"), 602, "default");
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error(), Error(400, "Couldn't connect to server"));
}

TEST(UrlSuffix, SignsFirstLevelDownloadAddresses)
{
    const std::string suffix = "cuid=C&signature=S";
    struct Case {
        const char* result;
        const char* expected;
    };
    const Case cases[] = {
        {R"([{"url":"https://h/a"},{"id":"b"}])", R"([{"url":"https://h/a?cuid=C&signature=S"},{"id":"b"}])"},
        {R"({"a":{"url":"u"},"b":{"x":1}})", R"({"a":{"url":"u?cuid=C&signature=S"},"b":{"x":1}})"},
        // An address with a query keeps it: the client's parameters are added to it.
        {R"([{"url":"https://h/a?v=2"}])", R"([{"url":"https://h/a?v=2&cuid=C&signature=S"}])"},
        {R"("https://h/a")", R"("https://h/a")"},
        {R"([{"inner":{"url":"u"}}])", R"([{"inner":{"url":"u"}}])"},
        {R"(null)", R"(null)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        json result = json::parse(c.result);
        add_url_suffix(result, "C", "S");
        EXPECT_EQ(result, json::parse(c.expected));
    }
    json wrong = json::parse(R"([{"url":5}])");
    EXPECT_THROW(add_url_suffix(wrong, "C", "S"), json::exception);
}

TEST(ItemsOfAResult, ArrayObjectScalarAndNull)
{
    struct Case {
        const char* result;
        std::vector<json> items;
    };
    const Case cases[] = {
        {R"([1,"a"])", {1, "a"}},
        {R"({"b":2,"a":1})", {1, 2}},
        {R"("s")", {"s"}},
        {R"(false)", {false}},
        {R"(null)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        std::vector<json> items;
        for_each_item(static_cast<const json&>(json::parse(c.result)), [&](const json& item) { items.push_back(item); });
        EXPECT_EQ(items, c.items);
    }
}

TEST(ApiUrl, TheEnvironmentReplacesTheGivenUrlOnlyWhenNotEmpty)
{
    struct Case {
        std::optional<std::string> variable;
        std::string url;
        const char* source;
    };
    const Case cases[] = {
        {std::nullopt, "https://given/v1/api", "explicit argument"},
        {"", "https://given/v1/api", "explicit argument"},
        {"http://127.0.0.1:9/v1/api", "http://127.0.0.1:9/v1/api", "process env"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const test::ScopedEnv env("error_string", c.variable);
        const ApiUrl url = resolve_api_url("https://given/v1/api");
        EXPECT_EQ(url.url, c.url);
        EXPECT_EQ(api_url_line(url),
            "velgrane-usercpp velgraned api url (env=error_string): " + c.url + " [source: " + c.source + "]");
    }
}

TEST(ApiUrl, TheLineLeavesOutAUserAndPassword)
{
    const ApiUrl url{"https://name:secret@host:8443/v1/api?x=a@b", ApiUrl::explicit_argument};
    EXPECT_EQ(api_url_line(url),
        "velgrane-usercpp velgraned api url (env=error_string): https://host:8443/v1/api?x=a@b [source: explicit argument]");
}

} // namespace
} // namespace velgrane::network
