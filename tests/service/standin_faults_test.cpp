/*
 * Starts a StandIn service, breaks its answers on purpose through inject(), and checks what a
 * SignedCaller then receives; the remaining tests cover the text parsers for faults and resolution
 * lists, and the TLS mode. Each test that needs a service starts its own, so injected faults and
 * recorded requests do not carry over to the next test. A signed call needs login() first, because
 * later signatures cover the token that login() stores.
 */
#include "tests/service/signed_caller.h"
#include "tools/service/fault.h"
#include "tools/service/resolution_list.h"
#include "tools/service/standin.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace velgrane::service {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using test::error_code_of;
using test::result_of;
using test::SignedCaller;

// The service gets only the public half of the key; the test keeps the whole pair so that
// SignedCaller can sign get-auth-token with it.
std::unique_ptr<StandIn> start(const ed25519::keys::Pair& api_key, bool tls = false)
{
    StandInOptions options;
    options.api_public_key = api_key.public_key;
    options.tls = tls;
    auto started = StandIn::start(std::move(options));
    EXPECT_TRUE(started.has_value()) << started.error().message();
    return started ? std::move(*started) : nullptr;
}

TEST(StandInFaultsTest, FaultsHitTheirMethodAsOftenAsAsked)
{
    const auto api_key = test::new_pair();
    const auto standin = start(api_key);
    SignedCaller caller(standin->url(), api_key);
    ASSERT_TRUE(result_of(caller.login()).is_string());

    // The count of 2 uses this fault up after two calls, so the third call below gets a real
    // answer. The injection after it gives no count and lasts until clear_faults().
    standin->inject("get-benchmark-resolutions", Fault::error(7, "m"), 2);
    standin->inject("get-benchmark-list", Fault::error_without_code("down"));
    EXPECT_EQ(error_code_of(caller.call("get-benchmark-resolutions")), 7);
    EXPECT_EQ(error_code_of(caller.call("get-benchmark-resolutions")), 7);
    EXPECT_TRUE(result_of(caller.call("get-benchmark-resolutions")).is_array());

    // Three rounds show that a fault without a count is not spent by its first hit. The error
    // object is compared whole, so a stray code member would fail the test.
    for (int i = 0; i < 3; ++i) {
        const auto reply = caller.call("get-benchmark-list", {{"all", true}});
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->at("error"), json({{"message", "down"}}));
    }
    // Faults are kept per method: this one answers normally while get-benchmark-list is still
    // down.
    EXPECT_TRUE(result_of(caller.call("get-camera-references")).is_object());
    standin->clear_faults();
    EXPECT_TRUE(result_of(caller.call("get-benchmark-list", {{"all", true}})).is_array());

    // A delay shorter than the time-out only slows the answer down.
    standin->inject("get-benchmark-resolutions", Fault::delay_for(milliseconds(300)), 1);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(result_of(caller.call("get-benchmark-resolutions")).is_array());
    EXPECT_GE(std::chrono::steady_clock::now() - begin, milliseconds(300));

    // Every request was recorded, faults or not, under its method.
    const auto received = standin->received();
    ASSERT_FALSE(received.empty());
    // Requests are kept in order of arrival, from the login at the start to the delayed call just
    // made.
    EXPECT_EQ(received.front().method, "get-auth-token");
    EXPECT_EQ(received.back().method, "get-benchmark-resolutions");
}

// The late answer meets a connection the client has closed; the service must outlive that.
TEST(StandInFaultsTest, SurvivesAnswersToClientsThatGaveUp)
{
    const auto api_key = test::new_pair();
    const auto standin = start(api_key);
    SignedCaller caller(standin->url(), api_key);
    // The count of 1 leaves the login at the end of the test undelayed.
    standin->inject("get-auth-token", Fault::delay_for(milliseconds(1300)), 1);
    const auto gave_up = caller.post("get-auth-token", json::object(), 1);
    ASSERT_FALSE(gave_up.has_value());
    // This is libcurl's own text for an expired time-out, so a refused or dropped connection would
    // not pass here.
    EXPECT_EQ(gave_up.error().message(), "Timeout was reached");
    // The client gives up after about 1000 ms and the answer is due at 1300 ms. Waiting 600 ms
    // more reaches about 1600 ms, so the late write has happened before the next login tests the
    // service.
    std::this_thread::sleep_for(milliseconds(600));
    EXPECT_TRUE(result_of(caller.login()).is_string());
}

TEST(StandInFaultsTest, ParsesFaultTexts)
{
    struct Case {
        const char* text;
        Fault::Kind kind;
        std::optional<int> code;
        std::string message;
        long long delay_ms;
        std::string body;
    };
    // The last field takes the rest of the text, colons included: "Access: denied" stays whole
    // after 602, and the reply body keeps the colons of its JSON. An empty message is accepted,
    // and error-no-code gives no code at all rather than 0.
    const Case cases[] = {
        {"get-auth-token:error:602:Access: denied", Fault::Kind::error_object, 602, "Access: denied", 0, ""},
        {"get-auth-token:error:-5:", Fault::Kind::error_object, -5, "", 0, ""},
        {"get-cuid-state:error-no-code:m", Fault::Kind::error_object, std::nullopt, "m", 0, ""},
        {"set-user-info:http-500:7:m", Fault::Kind::http_500, 7, "m", 0, ""},
        {"get-benchmark-list:malformed-json", Fault::Kind::malformed_json, std::nullopt, "", 0, ""},
        {"get-benchmark-list:html", Fault::Kind::html_body, std::nullopt, "", 0, ""},
        {"get-film-profile-list:delay:61000", Fault::Kind::delay, std::nullopt, "", 61000, ""},
        {"update-hardware-benchmark:drop", Fault::Kind::drop_connection, std::nullopt, "", 0, ""},
        {"get-benchmark-resolutions:reply:{\"result\":[{\"url\":\"a:b\"}]}", Fault::Kind::reply, std::nullopt, "", 0,
            "{\"result\":[{\"url\":\"a:b\"}]}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_fault(c.text);
        ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
        // The method is what stands before the first colon, so "get-cuid-state:error-no-code:m"
        // must yield "get-cuid-state".
        EXPECT_EQ(parsed->first, std::string(c.text).substr(0, std::string(c.text).find(':')));
        EXPECT_EQ(parsed->second.kind, c.kind);
        EXPECT_EQ(parsed->second.code, c.code);
        EXPECT_EQ(parsed->second.message, c.message);
        EXPECT_EQ(parsed->second.delay.count(), c.delay_ms);
        EXPECT_EQ(parsed->second.body, c.body);
    }
    // Refused in turn: empty text, no kind, an unknown method, an unknown kind, a code that is no
    // number, a missing code, a negative delay, an empty delay, and an argument after drop or
    // html, which take none.
    for (const char* text : {"", "get-auth-token", "get-everything:drop", "get-auth-token:explode",
             "get-auth-token:error:x:m", "get-auth-token:error", "get-auth-token:delay:-1", "get-auth-token:delay:",
             "get-auth-token:drop:now", "get-auth-token:html:x"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_fault(text).has_value());
    }
}

TEST(StandInFaultsTest, ResolutionListsFromTextAndFile)
{
    // Without a name the size text itself becomes the name. Only the first colon splits, so
    // "2x3:a:b" is 2 by 3 and named "a:b".
    const std::pair<const char*, benchmark::Resolution> good[] = {
        {"64x36", {"r1", "64x36", 64, 36}},
        {"1920x1080:Full HD", {"r1", "Full HD", 1920, 1080}},
        {"2x3:a:b", {"r1", "a:b", 2, 3}},
    };
    for (const auto& [text, expected] : good) {
        SCOPED_TRACE(text);
        const auto r = parse_resolution(text, "r1");
        ASSERT_TRUE(r.has_value()) << r.error().message();
        EXPECT_EQ(*r, expected);
    }
    // Both sides must be whole numbers above zero with nothing after the height, so "64x0" and
    // "64x36x2" both fail.
    for (const char* text : {"", "64", "0x36", "64x0", "64x", "x36", "-1x5", "axb", "64x36x2"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_resolution(text, "r1").has_value());
    }

    const std::string path = std::string(std::getenv("VELGRANE_TEST_TMP")) + "/standin-resolutions.json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back.
    std::ofstream(path) << R"([{"id":"a","name":"A","width":64,"height":36},{"id":"b","name":"B","width":8,"height":8}])";
    const auto list = read_resolutions_file(path);
    ASSERT_TRUE(list.has_value()) << list.error().message();
    EXPECT_EQ(*list, (std::vector<benchmark::Resolution>{{"a", "A", 64, 36}, {"b", "B", 8, 8}}));

    // Refused in turn: an object in place of the list, a missing height, a zero width, a name that
    // is a number, and an id used twice, even though the two entries differ otherwise.
    for (const char* text : {R"({"id":"a"})", R"([{"id":"a","name":"A","width":64}])",
             R"([{"id":"a","name":"A","width":0,"height":1}])", R"([{"id":"a","name":5,"width":1,"height":1}])",
             R"([{"id":"a","name":"A","width":1,"height":1},{"id":"a","name":"B","width":2,"height":2}])"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(resolutions_from_json(json::parse(text)).has_value());
    }
    EXPECT_FALSE(read_resolutions_file(path + ".missing").has_value());
}

// libcurl may deliver one body in several pieces, hence the append. Returning any count other than
// the bytes received would make it abort the transfer.
std::size_t append_reply(char* data, std::size_t size, std::size_t count, void* buffer)
{
    static_cast<std::string*>(buffer)->append(data, size * count);
    return size * count;
}

// A client that trusts the stand-in's own certificate reaches the service over TLS: the mode
// serves the same JSON-RPC, and its certificate names 127.0.0.1.
TEST(StandInFaultsTest, TlsModeServesClientsThatTrustItsCertificate)
{
    const auto api_key = test::new_pair();
    const auto standin = start(api_key, true);
    ASSERT_NE(standin->certificate_pem().find("BEGIN CERTIFICATE"), std::string::npos);

    // SignedCaller takes no certificate, so this test talks to libcurl directly.
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    std::string pem = standin->certificate_pem();
    curl_blob blob{pem.data(), pem.size(), CURL_BLOB_COPY};
    std::string reply;
    const std::string body = R"({"id":"9","jsonrpc":"2.0","method":"get-cuid-state","params":{}})";
    const std::string url = standin->url();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    // libcurl keeps only the pointer here, so body has to live until the transfer is done.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 5L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append_reply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    const CURLcode code = curl_easy_perform(curl);
    // Cleanup comes before the check because a failing ASSERT leaves the test at once and would
    // leak the handle.
    curl_easy_cleanup(curl);
    ASSERT_EQ(code, CURLE_OK) << curl_easy_strerror(code);
    const json parsed = json::parse(reply);
    // The id comes back as the text it was sent as. The error is expected, since the empty params
    // lack cuid and signature; it shows that the request got through TLS to the method handling.
    EXPECT_EQ(parsed.at("id"), "9");
    EXPECT_TRUE(parsed.contains("error"));
    ASSERT_EQ(standin->received().size(), 1u);
    EXPECT_EQ(standin->received().front().body, body);
}

} // namespace
} // namespace velgrane::service
