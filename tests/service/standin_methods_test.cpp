#include "tests/service/signed_caller.h"
#include "tools/service/resolution_list.h"
#include "tools/service/service_state.h"
#include "tools/service/standin.h"

#include <gtest/gtest.h>

namespace velgrane::service {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using test::error_code_of;
using test::result_of;
using test::SignedCaller;

// GoogleTest builds a new fixture for each test, so tokens and uploads of one test are not seen by
// another.
class StandInMethodsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StandInOptions options;
        options.api_public_key = api_key.public_key;
        // The accented name checks that text beyond ASCII comes back unchanged in the resolution
        // list.
        options.resolutions = {{"tiny", "Tiny", 64, 36}, {"wide", "Wide é", 96, 32}};
        auto started = StandIn::start(std::move(options));
        // After a fatal failure in SetUp GoogleTest skips the test body, so the tests can use
        // standin without checking it for null.
        ASSERT_TRUE(started.has_value()) << started.error().message();
        standin = std::move(*started);
    }

    // Each call makes a client with an identity key, and therefore a cuid, of its own, while all
    // of them log in with the same API key. Two callers thus act as two separate clients.
    SignedCaller logged_in_caller()
    {
        SignedCaller caller(standin->url(), api_key);
        const json token = result_of(caller.login());
        // ASSERT cannot be used here, because it returns without a value and this function has to
        // return a caller.
        EXPECT_TRUE(token.is_string());
        return caller;
    }

    // Member initialisers run before SetUp, which needs the public half of this pair.
    ed25519::keys::Pair api_key = test::new_pair();
    std::unique_ptr<StandIn> standin;
};

TEST_F(StandInMethodsTest, AnswersEveryMethodOfASignedInClient)
{
    SignedCaller caller = logged_in_caller();
    EXPECT_FALSE(caller.token().empty());

    // The signature is built by hand here, over the same token and cuid that call() would use. The
    // result true means that it fits the current token; a stale token gives false instead of an
    // error.
    EXPECT_EQ(result_of(caller.post("get-cuid-state",
                  {{"cuid", caller.cuid()}, {"signature", test::signature_text(caller.identity(), caller.token(), caller.cuid())}})),
        json(true));
    EXPECT_EQ(result_of(caller.call("set-user-info",
                  {{"client-name", ""}, {"client-version", "1110"}, {"full-name", "Ada"}, {"name", "123"}})),
        json(true));
    EXPECT_EQ(result_of(caller.call("get-benchmark-resolutions")),
        json::parse(R"([{"height":36,"id":"tiny","name":"Tiny","width":64},)"
                    R"({"height":32,"id":"wide","name":"Wide é","width":96}])"));

    // The record itself says unpublished while the upload request says is_published true. The
    // request wins, which is why the expected record below has its flag turned on.
    const benchmark::Hardware hardware{"gpu-1", "Device", false, {{"tiny", {10, milliseconds(250)}}}};
    EXPECT_EQ(result_of(caller.call("upload-hardware-benchmark",
                  {{"data", test::upload_data(hardware)}, {"is_published", true}})),
        json(true));
    benchmark::Hardware published = hardware;
    published.is_published = true;
    EXPECT_EQ(standin->uploads(), std::vector{published});
    EXPECT_EQ(result_of(caller.call("get-benchmark-list", {{"all", true}})),
        json::array({benchmark::Hardware::to_json(published)}));

    // A successful update answers with a null result. A reply without any result would not pass
    // unnoticed, since result_of() reports a missing member as a failure.
    EXPECT_EQ(result_of(caller.call("update-hardware-benchmark", {{"id", "gpu-1"}, {"is_published", false}})), json());
    EXPECT_FALSE(standin->uploads().at(0).is_published);

    EXPECT_EQ(result_of(caller.call("get-camera-references")),
        json::parse(R"({"camera_formats":[],"camera_models":[],"camera_vendors":[]})"));
    for (const char* method : {"get-camera-profile-list", "get-film-profile-list", "get-print-profile-list"}) {
        EXPECT_EQ(result_of(caller.call(method, {{"all", true}})), json::array()) << method;
    }
}

TEST_F(StandInMethodsTest, RefusesWhatIsNotSignedRight)
{
    const ed25519::keys::Pair stranger = test::new_pair();
    SignedCaller unknown_key(standin->url(), api_key);
    // login() sends the stranger's own public key with a matching signature, so the signature is
    // valid and the refusal is due to the key alone.
    EXPECT_EQ(error_code_of(unknown_key.login(&stranger)), not_authorised);
    EXPECT_TRUE(unknown_key.token().empty());

    // The accepted key's text, but the signature of another key.
    SignedCaller forged(standin->url(), api_key);
    // The request carries its digest along, so any content will do. The stranger's signature over
    // it cannot verify under the API key named in the same request.
    const ed25519::Digest digest([](ed25519::Digest::Calculator& c) { c.append(std::string("x")); });
    EXPECT_EQ(error_code_of(forged.post("get-auth-token",
                  {{"api-access-token", api_key.public_key.encode()}, {"cuid", forged.cuid()},
                      {"digest", digest.encode()}, {"signature", ed25519::sign(stranger, digest)->encode()}})),
        not_authorised);

    // Without a login the token is empty, so this signature covers the cuid alone.
    SignedCaller never_logged_in(standin->url(), api_key);
    EXPECT_EQ(error_code_of(never_logged_in.call("get-benchmark-resolutions")), not_authorised);

    SignedCaller caller = logged_in_caller();
    const std::string token = caller.token();
    caller.set_token("another token");
    EXPECT_EQ(error_code_of(caller.call("get-benchmark-resolutions")), not_authorised);
    // The same wrong token that makes an ordinary method fail with not_authorised gives a plain
    // false here.
    EXPECT_EQ(result_of(caller.post("get-cuid-state",
                  {{"cuid", caller.cuid()}, {"signature", test::signature_text(caller.identity(), "another token", caller.cuid())}})),
        json(false));
    caller.set_token(token);

    // Someone else's identity key signing for this cuid.
    EXPECT_EQ(error_code_of(caller.post("get-benchmark-resolutions",
                  {{"cuid", caller.cuid()}, {"signature", test::signature_text(stranger, token, caller.cuid())}})),
        not_authorised);

    // A new token replaces the old one.
    ASSERT_TRUE(result_of(caller.login()).is_string());
    // login() has stored the new token in the caller, while the local variable still holds the old
    // one for the next check.
    EXPECT_NE(caller.token(), token);
    EXPECT_EQ(result_of(caller.post("get-cuid-state",
                  {{"cuid", caller.cuid()}, {"signature", test::signature_text(caller.identity(), token, caller.cuid())}})),
        json(false));
    // error_code_of() gives 0 for a reply without an error object, so this means that the call
    // went through.
    EXPECT_EQ(error_code_of(caller.call("get-benchmark-resolutions")), 0);
}

TEST_F(StandInMethodsTest, RefusesMalformedRequests)
{
    SignedCaller caller = logged_in_caller();
    // The signature covers only token and cuid, not the method or its params, so it stays valid
    // across the cases that reuse it and the refusals come from the altered part.
    const std::string signature = test::signature_text(caller.identity(), caller.token(), caller.cuid());
    struct Case {
        const char* label;
        std::string method;
        json params;
        int code;
    };
    // Params must match the method exactly: a missing member, an extra one and a wrong JSON type
    // are all invalid_params. Passing the cuid as signature gives text that decodes, but to the 32
    // bytes of a key instead of the 64 of an Ed25519 signature.
    const Case cases[] = {
        {"missing member", "get-benchmark-list", {{"cuid", caller.cuid()}, {"signature", signature}}, invalid_params},
        {"extra member", "get-benchmark-resolutions", {{"cuid", caller.cuid()}, {"signature", signature}, {"all", true}},
            invalid_params},
        {"flag as text", "get-benchmark-list", {{"all", "true"}, {"cuid", caller.cuid()}, {"signature", signature}},
            invalid_params},
        {"version as number", "set-user-info",
            {{"client-name", ""}, {"client-version", 1110}, {"cuid", caller.cuid()}, {"full-name", "a"}, {"name", "1"},
                {"signature", signature}},
            invalid_params},
        {"cuid not a key", "get-benchmark-resolutions", {{"cuid", "c"}, {"signature", signature}}, invalid_params},
        {"signature of the wrong size", "get-benchmark-resolutions", {{"cuid", caller.cuid()}, {"signature", caller.cuid()}},
            invalid_params},
        {"params not an object", "get-benchmark-resolutions", json::array(), invalid_params},
        {"unknown method", "get-everything", {{"cuid", caller.cuid()}, {"signature", signature}}, method_not_found},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(error_code_of(caller.post(c.method, c.params)), c.code);
    }

    // SignedCaller takes only a method and params, so broken envelopes are given to handle()
    // directly.
    ServiceState state(api_key.public_key, {});
    // A wrong or absent version, a method that is not text and a non-object are invalid_request. A
    // sound envelope that merely lacks params gets one step further and fails with invalid_params.
    const std::pair<const char*, int> envelopes[] = {
        {R"({"id":"1","method":"get-cuid-state","params":{}})", invalid_request},
        {R"({"id":"1","jsonrpc":"1.0","method":"get-cuid-state","params":{}})", invalid_request},
        {R"({"id":"1","jsonrpc":"2.0","method":5,"params":{}})", invalid_request},
        {R"({"id":"1","jsonrpc":"2.0","method":"get-cuid-state"})", invalid_params},
        {R"([1,2])", invalid_request},
    };
    for (const auto& [text, code] : envelopes) {
        SCOPED_TRACE(text);
        const json reply = state.handle(json::parse(text));
        EXPECT_EQ(reply.at("error").at("code"), code);
        EXPECT_EQ(reply.at("jsonrpc"), "2.0");
    }
    const auto raw = caller.post("get-cuid-state", json::object());
    EXPECT_EQ(error_code_of(raw), invalid_params);
}

TEST_F(StandInMethodsTest, UploadsBelongToTheirClient)
{
    SignedCaller alice = logged_in_caller();
    SignedCaller bob = logged_in_caller();
    // Both records say unpublished; the flags of the two uploads below decide, so a-1 stays
    // private and a-2 becomes public.
    const benchmark::Hardware mine{"a-1", "Alice's", false, {{"tiny", {5, milliseconds(100)}}}};
    const benchmark::Hardware shown{"a-2", "Alice's shown", false, {}};
    ASSERT_EQ(result_of(alice.call("upload-hardware-benchmark", {{"data", test::upload_data(mine)}, {"is_published", false}})),
        json(true));
    ASSERT_EQ(result_of(alice.call("upload-hardware-benchmark", {{"data", test::upload_data(shown)}, {"is_published", true}})),
        json(true));

    auto ids = [](const json& list) {
        std::vector<std::string> out;
        for (const auto& item : list) {
            out.push_back(item.at("id").get<std::string>());
        }
        return out;
    };
    EXPECT_EQ(ids(result_of(alice.call("get-benchmark-list", {{"all", true}}))), (std::vector<std::string>{"a-1", "a-2"}));
    // With all set, Bob sees what others have published but not Alice's private a-1. Without it he
    // gets only his own uploads, and he has none.
    EXPECT_EQ(ids(result_of(bob.call("get-benchmark-list", {{"all", true}}))), (std::vector<std::string>{"a-2"}));
    EXPECT_TRUE(ids(result_of(bob.call("get-benchmark-list", {{"all", false}}))).empty());

    // Seeing a record does not allow changing it, and uploading under an id that belongs to
    // another client is refused as well. An id that nobody has used gives not_found instead.
    EXPECT_EQ(error_code_of(bob.call("update-hardware-benchmark", {{"id", "a-2"}, {"is_published", false}})), not_authorised);
    EXPECT_EQ(error_code_of(bob.call("upload-hardware-benchmark", {{"data", test::upload_data(mine)}, {"is_published", true}})),
        not_authorised);
    EXPECT_EQ(error_code_of(bob.call("update-hardware-benchmark", {{"id", "none"}, {"is_published", true}})), not_found);

    // The indented entry holds a complete, valid record and is refused for its layout alone,
    // because the data has to be compact JSON. The "no id" entry has the member, but it is empty.
    const std::pair<const char*, std::string> bad_data[] = {
        {"not Base64 of JSON", "####"},
        {"indented JSON", base64::encode(benchmark::Hardware::to_json(mine).dump(2), 76)},
        {"not a hardware record", base64::encode(R"({"id":"x"})", 76)},
        {"no id", base64::encode(benchmark::Hardware::to_json({"", "n", false, {}}).dump(), 76)},
        {"wrong member type", base64::encode(R"({"id":"x","measurement":null,"name":5})", 76)},
    };
    for (const auto& [label, data] : bad_data) {
        SCOPED_TRACE(label);
        EXPECT_EQ(error_code_of(bob.call("upload-hardware-benchmark", {{"data", data}, {"is_published", true}})),
            invalid_params);
    }
    // Only Alice's two uploads are stored; none of the refused ones left anything behind.
    EXPECT_EQ(standin->uploads().size(), 2u);
}

} // namespace
} // namespace velgrane::service
