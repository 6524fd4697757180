#include "network/client/client.h"
#include "platform/preferences.h"
#include "platform/secret_protection.h"
#include "platform/user.h"
#include "tests/network/service_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <thread>

namespace velgrane::network {
namespace {

using service::Fault;
using Methods = std::vector<std::string>;
const std::string token_key = platform::preference_keys::access_token;

// Two kinds of absence meet here: a failed read is recorded as a test failure and then returned as
// nullopt, while nullopt without a failure means that no token is kept.
std::optional<std::string> stored_token(const std::string& container = "bench")
{
    const auto value = platform::UserHolder(container, 0).get_protected(token_key);
    EXPECT_TRUE(value.has_value());
    return value.value_or(std::nullopt);
}

TEST(Login, AFreshContainerAsksOnlyForATokenAndKeepsItProtected)
{
    test::ServiceWorld world;
    const auto client = world.client();
    const auto logged_in = client->login(true);
    ASSERT_TRUE(logged_in.has_value()) << logged_in.error().message();
    // Login hands back the same client object, not a copy of it.
    EXPECT_EQ(logged_in->get(), client.get());
    EXPECT_EQ(world.methods(), Methods{"get-auth-token"});

    // Read without opening the protection, to see the stored form itself: it has to be a protected
    // text and differ from the token that get_protected gives.
    const auto raw = platform::UserHolder("bench", 0).get(token_key);
    ASSERT_TRUE(raw.has_value() && raw->is_string());
    EXPECT_TRUE(platform::is_protected_secret(raw->get<std::string>()));
    const auto token = stored_token();
    ASSERT_TRUE(token.has_value());
    EXPECT_NE(*raw, *token);

    // The token signs the calls that follow: the stand-in verifies each of them.
    ASSERT_TRUE(client->set_user_info().has_value());
    const auto resolutions = client->get_benchmark_resolutions();
    ASSERT_TRUE(resolutions.has_value()) << resolutions.error().message();
    EXPECT_EQ(*resolutions, service::default_resolutions());
}

TEST(Login, TheNextStartChecksTheKeptTokenOnly)
{
    test::ServiceWorld world;
    ASSERT_TRUE(world.client()->login(true).has_value());
    const auto first = stored_token();

    // A new client object on the same container, so the token can reach it only through the stored
    // preferences.
    const auto second = world.client();
    ASSERT_TRUE(second->login(true).has_value());
    EXPECT_EQ(world.methods(), (Methods{"get-auth-token", "get-cuid-state"}));
    EXPECT_EQ(stored_token(), first);
    EXPECT_TRUE(second->get_benchmark_list(true).has_value());

    // Without the check the kept token is taken as it is.
    ASSERT_TRUE(world.client()->login(false).has_value());
    // The three are get-auth-token, get-cuid-state and the benchmark list request. The login
    // without a check added none.
    EXPECT_EQ(world.requests().size(), 3u);
}

TEST(Login, ATokenTheServiceNoLongerTakesIsReplaced)
{
    // A plain text as an earlier version kept it, and one the protection no longer opens: the
    // first is checked and refused, the second counts as no token at all.
    struct Case {
        const char* name;
        bool protect;
        Methods methods;
    };
    const Case cases[] = {
        {"plain", false, {"get-cuid-state", "get-auth-token"}},
        {"unreadable", true, {"get-auth-token"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own world, or the token left by one case would change the requests
        // of the next.
        test::ServiceWorld world;
        {
            // The holder lives only in this block, so the client made afterwards depends on what
            // was stored and not on this object.
            platform::UserHolder user("bench", 0);
            if (c.protect) {
                // The setters return an error that tests true on failure, so ASSERT_FALSE means
                // the value was stored. The token has to be protected before the key file goes:
                // protected afterwards, it would be under the new key and could be opened.
                ASSERT_FALSE(user.set_protected("old-token", token_key));
                // A new protection key stands for another machine or user.
                std::filesystem::remove(world.folder() + "/config/velgrane/protection.key");
            } else {
                ASSERT_FALSE(user.set_value("old-token", token_key));
            }
        }
        const auto client = world.client();
        ASSERT_TRUE(client->login(true).has_value());
        EXPECT_EQ(world.methods(), c.methods);
        const auto token = stored_token();
        ASSERT_TRUE(token.has_value());
        EXPECT_NE(*token, "old-token");
        // A signed call after the login shows that the replacement is the token the service now
        // expects.
        EXPECT_TRUE(client->get_benchmark_list(true).has_value());
    }
}

TEST(Login, AFailingTokenCheckIsNotFollowedByANewToken)
{
    test::ServiceWorld world;
    ASSERT_TRUE(world.client()->login(true).has_value());
    const auto kept = stored_token();
    // An error reply is not the same as a refusal. The service has not said that the token is
    // invalid, so login passes the error on and leaves the kept token for the next start.
    world.standin().inject("get-cuid-state", Fault::error(602, "User token has not been accepted..."));

    const auto logged_in = world.client()->login(true);
    ASSERT_FALSE(logged_in.has_value());
    EXPECT_EQ(logged_in.error(), Error(602, "User token has not been accepted..."));
    EXPECT_EQ(world.methods(), (Methods{"get-auth-token", "get-cuid-state"}));
    EXPECT_EQ(stored_token(), kept);
}

TEST(Login, FailuresOfTheLogin)
{
    struct Case {
        const char* name;
        nlohmann::json stored; // null: nothing stored
        std::optional<std::pair<std::string, Fault>> fault;
        int code;
        Methods methods;
    };
    // A stored value of the wrong type fails before anything is sent, hence the empty method list.
    // In the replies a member of the wrong type gives 400, while a reply with no token at all
    // gives 602. A dropped connection is reported as 400 too.
    const Case cases[] = {
        {"stored number", 17, std::nullopt, 400, {}},
        {"token not a text", nullptr, std::pair{std::string("get-auth-token"), Fault::reply(R"({"result":5})")}, 400,
            {"get-auth-token"}},
        {"no token in the reply", nullptr, std::pair{std::string("get-auth-token"), Fault::reply("{}")}, 602,
            {"get-auth-token"}},
        {"state not a boolean", "tok", std::pair{std::string("get-cuid-state"), Fault::reply(R"({"result":"yes"})")}, 400,
            {"get-cuid-state"}},
        {"dropped", nullptr, std::pair{std::string("get-auth-token"), Fault::drop_connection()}, 400, {"get-auth-token"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ServiceWorld world;
        // Stored as plain values: the text "tok" still counts as a token and gets checked, the
        // number 17 does not.
        if (!c.stored.is_null()) {
            ASSERT_FALSE(platform::UserHolder("bench", 0).set_value(c.stored, token_key));
        }
        if (c.fault) {
            world.standin().inject(c.fault->first, c.fault->second);
        }
        const auto logged_in = world.client()->login(true);
        ASSERT_FALSE(logged_in.has_value());
        EXPECT_EQ(logged_in.error().value(), c.code) << logged_in.error().message();
        EXPECT_EQ(world.methods(), c.methods);
        // Where nothing was stored before, a failed login must not leave a token behind.
        if (c.stored.is_null()) {
            EXPECT_EQ(stored_token(), std::nullopt);
        }
    }
}

TEST(Login, WithoutAValidApiKeyNothingIsSent)
{
    for (const char* key : {"", "not a key text"}) {
        SCOPED_TRACE(key);
        test::ServiceWorld world;
        // Making the client succeeds even with an unusable key; the key is rejected only at login,
        // before any request.
        auto client = Client::make(world.standin().url(), "bench", key, "", 5);
        ASSERT_TRUE(client.has_value());
        const auto logged_in = (*client)->login(true);
        ASSERT_FALSE(logged_in.has_value());
        EXPECT_EQ(logged_in.error().value(), 400);
        // The message has to name the setting, so that the user can tell what to correct.
        EXPECT_NE(logged_in.error().message().find("VELGRANE_CLIENT_API_KEY"), std::string::npos);
        EXPECT_TRUE(world.methods().empty());
    }
}

TEST(Login, ConcurrentLoginsOfOneClientAskForOneToken)
{
    test::ServiceWorld world;
    const auto client = world.client();
    std::vector<std::thread> threads;
    std::atomic<int> succeeded{0};
    for (int i = 0; i < 4; ++i) {
        // The client is captured by reference, which holds because the threads are joined before
        // it goes out of scope. The counter is atomic as all four threads add to it.
        threads.emplace_back([&] { succeeded += client->login(true).has_value() ? 1 : 0; });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(succeeded, 4);
    const auto methods = world.methods();
    // One login fetches the token and the other three find it kept and only check it, 1 + 3 for
    // the four threads. Logins that overlapped without waiting for each other could ask for
    // several tokens.
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "get-auth-token"), 1);
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "get-cuid-state"), 3);
}

TEST(Login, ConcurrentLoginsOfSeveralClientsShareOneToken)
{
    // As several runs started at once on a fresh container: each has its own client, and the
    // service keeps only the newest token of the container's identity.
    test::ServiceWorld world;
    constexpr int count = 6;
    std::vector<std::shared_ptr<Client>> clients;
    for (int i = 0; i < count; ++i) {
        clients.push_back(world.client());
    }
    // Holds each thread until all six have arrived, so that the logins really compete.
    std::latch start(count);
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (const auto& client : clients) {
        // The shared pointer is captured by value because the loop's reference is gone once the
        // iteration ends, while the thread may still be running.
        threads.emplace_back([&, client] {
            start.arrive_and_wait();
            // Login alone would not show a stale token. The signed call after it fails for a
            // client whose token was replaced by another client's request, so a full count means
            // that all six use the same current token.
            const bool informed = client->login(true).has_value() && client->set_user_info().has_value();
            succeeded += informed ? 1 : 0;
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(succeeded, count);
    const auto methods = world.methods();
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "get-auth-token"), 1);
}

TEST(Login, AnIdentityThatCanNoLongerBeOpenedIsReplacedOnce)
{
    test::ServiceWorld world;
    const auto first = world.client();
    ASSERT_TRUE(first->login(true).has_value());
    // The cuid is read from the request as sent, since that is the identity the service sees.
    const std::string first_cuid = world.requests().back().at("params").at("cuid");
    // A new protection key: the configuration folder was wiped or moved.
    std::filesystem::remove(world.folder() + "/config/velgrane/protection.key");

    ::testing::internal::CaptureStderr();
    const auto second = world.client();
    const auto logged_in = second->login(true);
    const auto informed = second->set_user_info();
    // A third client on the same container has to find the new identity readable and print no
    // further warning.
    const auto third = world.client()->login(true);
    // Taken before the assertions, because a fatal one returns from the test and would leave
    // stderr captured.
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(logged_in.has_value()) << logged_in.error().message();
    ASSERT_TRUE(informed.has_value()) << informed.error().message();
    ASSERT_TRUE(third.has_value()) << third.error().message();

    // The newest request belongs to the third client's login, so this is the identity that was
    // kept and not just one used in passing.
    const std::string second_cuid = world.requests().back().at("params").at("cuid");
    EXPECT_NE(second_cuid, first_cuid);
    // Said once, naming what was wrong.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
    // rfind with position 0 can only match at the start, so this tests the beginning of the text.
    EXPECT_EQ(warnings.rfind("Velgrane Benchmark warning: the client identity could not be read (", 0), 0u) << warnings;
    EXPECT_NE(warnings.find("protection.key"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("a new one was made"), std::string::npos) << warnings;
}

TEST(ClientMake, ABadContainerNameIsAnErrorAndTheUrlLineIsWritten)
{
    test::ServiceWorld world;
    std::ostringstream out;
    // Replaces the buffer of the global std::cout. It is put back before the assertions, since an
    // early return would leave std::cout writing to a destroyed stream.
    auto* previous = std::cout.rdbuf(out.rdbuf());
    // A name that steps out of its folder is refused here and not at login. The .invalid domain
    // never resolves, so the success of the second call also shows that making a client does not
    // contact the service.
    const auto made = Client::make("https://given.invalid/v1/api", "../escape", world.api_key_text(), "", 5);
    const auto good = Client::make("https://given.invalid/v1/api", "bench", world.api_key_text(), "", 5);
    std::cout.rdbuf(previous);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().value(), 400);
    ASSERT_TRUE(good.has_value());
    const std::string line = "velgrane-usercpp velgraned api url (env=error_string): https://given.invalid/v1/api "
                             "[source: explicit argument]\n";
    // The line appears twice because the call that fails on the container name writes it as well.
    EXPECT_EQ(out.str(), line + line);
    // The API key must not show up in what is printed.
    EXPECT_EQ(out.str().find(world.api_key_text()), std::string::npos);
}

} // namespace
} // namespace velgrane::network
