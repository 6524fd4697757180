/*
 * Runs the built service program as a child process and judges it from outside, by its start line,
 * its replies, its log and its exit status. Tests that talk to it keep one order: start it, read
 * the first output line, take the URL from that, make calls, then finish(). The line has to come
 * first because it tells the port. The log is read after finish(), when the pipe has an end.
 */
#include "tests/service/signed_caller.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace velgrane::service {
namespace {

using nlohmann::json;
using test::error_code_of;
using test::result_of;
using test::SignedCaller;

// The program with its standard output and error on pipes.
class Program {
public:
    // By default an API key variable inherited from the surrounding shell is left out, so that it
    // cannot decide a test, such as the one that expects a start without a key to fail.
    // extra_environment is added afterwards and may set the variable again.
    Program(const std::vector<std::string>& arguments, const std::vector<std::string>& extra_environment = {},
        bool keep_api_key_variable = false)
    {
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            if (keep_api_key_variable || std::string_view(*e).rfind("VELGRANE_CLIENT_API_KEY=", 0) != 0) {
                environment.emplace_back(*e);
            }
        }
        environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
        std::vector<std::string> argv_text = {VELGRANE_SERVICE_PROGRAM};
        argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());

        int out[2];
        int err[2];
        // Close-on-exec keeps the four pipe ends out of the program; dup2 clears the flag on the
        // copies at 1 and 2, so those stay open there.
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        auto pointers = [](std::vector<std::string>& texts) {
            std::vector<char*> p;
            for (auto& t : texts) {
                p.push_back(t.data());
            }
            p.push_back(nullptr);
            return p;
        };
        auto argv = pointers(argv_text);
        auto envp = pointers(environment);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        // The write ends are closed above because a pipe reports its end once no writer is left; a
        // copy kept here would make drain() wait forever.
        out_ = out[0];
        err_ = err[0];
    }

    // Ends a program that a failed assertion left running. After finish() pid_ is -1, and the test
    // for it matters: kill() with -1 would signal every process it may reach.
    ~Program()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }

    // The first line of standard output, waiting at most 10 seconds for it.
    std::string first_line()
    {
        std::string line;
        char c = 0;
        while (line.find('\n') == std::string::npos) {
            pollfd p{out_, POLLIN, 0};
            // One byte per read, so nothing behind the newline is taken from the pipe. A timeout,
            // an error or the end of the output stops the loop, and the caller gets what came so
            // far, perhaps nothing.
            if (::poll(&p, 1, 10000) <= 0 || ::read(out_, &c, 1) != 1) {
                break;
            }
            line.push_back(c);
        }
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        return line;
    }

    // Sends the signal (none: lets the program end by itself) and returns the exit status.
    int finish(int signal = 0)
    {
        if (signal != 0) {
            ::kill(pid_, signal);
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // A program ended by a signal gives 128 plus its number, as in a shell: SIGKILL, 9, gives
        // 137. The 0 expected after SIGTERM thus means the program caught it and left by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    static std::string drain(int fd)
    {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }
    std::string rest_of_output() { return drain(out_); }
    std::string error_output() { return drain(err_); }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

// The URL of the start line, empty when the line is not the documented one.
std::string url_of(const std::string& line)
{
    const std::string prefix = "velgrane-service port=";
    const std::size_t space = line.find(' ', prefix.size());
    if (line.rfind(prefix, 0) == 0 && space != std::string::npos) {
        const std::string port = line.substr(prefix.size(), space - prefix.size());
        const std::string url = line.substr(space + 1);
        for (const char* scheme : {"http", "https"}) {
            // In a line with port=8080 the URL must name 8080 too; the result starts after the
            // four characters of url=.
            if (!port.empty() && url == std::string("url=") + scheme + "://127.0.0.1:" + port + "/v1/api") {
                return url.substr(4);
            }
        }
    }
    ADD_FAILURE() << "start line: " << line;
    return {};
}

std::string test_path(const std::string& name)
{
    // VELGRANE_TEST_TMP must be set, as std::string cannot be built from the null that getenv()
    // gives otherwise. A file left by an earlier run is then removed, and a missing one is no
    // error.
    const std::string path = std::string(std::getenv("VELGRANE_TEST_TMP")) + "/" + name;
    std::filesystem::remove(path);
    return path;
}

TEST(ProgramTest, ServesItsOptionsAndStopsOnSignal)
{
    const auto api_key = test::new_pair();
    // The sizes get the ids r1 and r2 in the order given, and a size without a name is named by
    // its own text, 32x32. The fault makes one call fail with code 7 and leaves the others used
    // here working.
    Program program({"--api-public-key=" + api_key.public_key.encode(), "--resolution=64x36:Tiny",
        "--resolution=32x32", "--fault=get-benchmark-list:error:7:m"});
    const std::string url = url_of(program.first_line());
    ASSERT_FALSE(url.empty());

    SignedCaller caller(url, api_key);
    ASSERT_TRUE(result_of(caller.login()).is_string());
    EXPECT_EQ(result_of(caller.call("get-benchmark-resolutions")),
        json::parse(R"([{"height":36,"id":"r1","name":"Tiny","width":64},{"height":32,"id":"r2","name":"32x32","width":32}])"));
    EXPECT_EQ(error_code_of(caller.call("get-benchmark-list", {{"all", true}})), 7);

    EXPECT_EQ(program.finish(SIGTERM), 0);
    const std::string log = program.error_output();
    EXPECT_NE(log.find("get-auth-token: ok"), std::string::npos) << log;
    EXPECT_NE(log.find("get-benchmark-list: fault error"), std::string::npos) << log;
    EXPECT_EQ(log.find(caller.token()), std::string::npos) << log;
    EXPECT_EQ(log.find(test::signature_text(caller.identity(), caller.token(), caller.cuid())), std::string::npos);
}

TEST(ProgramTest, ApiKeyFileIsMadeOnceAndReadableByItsOwnerOnly)
{
    const std::string path = test_path("standin-api-key");
    std::optional<ed25519::keys::Pair> api_key;
    // The first run makes the file, the second must read the same key back from it.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Program program({"--api-key-file=" + path, "--tls"});
        const std::string url = url_of(program.first_line());
        ASSERT_EQ(url.rfind("https://", 0), 0u) << url;

        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        std::ifstream file(path);
        std::string text;
        std::getline(file, text);
        const auto pair = ed25519::keys::Pair::from_private(text);
        ASSERT_TRUE(pair.has_value());
        if (run == 0) {
            api_key = pair;
        } else {
            EXPECT_EQ(pair->public_key, api_key->public_key);
        }
        // Its certificate is its own: a client that verifies it gets no further.
        const auto reply = network::HttpRpc(url).call("get-auth-token", json::object(), 0, 5);
        ASSERT_FALSE(reply.has_value());
        // This is libcurl's text for a failed certificate check, which sets it apart from a
        // refused connection or a timeout.
        EXPECT_EQ(reply.error().message(), "SSL peer certificate or SSH remote key was not OK");
        EXPECT_EQ(program.finish(SIGINT), 0);
    }
}

TEST(ProgramTest, ApiKeyFromTheEnvironment)
{
    const auto seed = ed25519::Seed::generate();
    ASSERT_TRUE(seed.has_value());
    const std::string private_text = ed25519::keys::Private::expand(*seed).encode();
    const auto api_key = ed25519::keys::Pair::from_private(private_text);
    ASSERT_TRUE(api_key.has_value());
    Program program({}, {"VELGRANE_CLIENT_API_KEY=" + private_text});
    const std::string url = url_of(program.first_line());
    ASSERT_FALSE(url.empty());
    SignedCaller caller(url, *api_key);
    EXPECT_TRUE(result_of(caller.login()).is_string());
    // The default list is small frames only.
    for (const auto& r : result_of(caller.call("get-benchmark-resolutions"))) {
        // The limit is on the area, 9216 pixels, not on either side alone.
        EXPECT_LE(r.at("width").get<int>() * r.at("height").get<int>(), 128 * 72);
    }
    EXPECT_EQ(program.finish(SIGTERM), 0);
    EXPECT_EQ(program.error_output().find(private_text), std::string::npos);
}

TEST(ProgramTest, UsageAndStartFailures)
{
    const std::string key = "--api-public-key=" + test::new_pair().public_key.encode();
    const std::string missing = test_path("no-such-resolutions.json");
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    // Status 2 stands for a command line that is wrong in form: an unknown option, a stray
    // argument, a bad fault or two options that exclude each other. Status 1 means the form is
    // accepted but the start fails: a width of zero, a missing file, a bad key or none.
    const Case cases[] = {
        {{"--bogus"}, 2},
        {{key, "extra"}, 2},
        {{key, "--fault=get-everything:drop"}, 2},
        {{key, "--fault=get-auth-token:explode"}, 2},
        {{key, "--resolutions-file=x", "--resolution=1x1"}, 2},
        {{key, "--api-key-file=x"}, 2},
        {{key, "--resolution=0x5"}, 1},
        {{key, "--resolutions-file=" + missing}, 1},
        {{"--api-public-key=not-a-key"}, 1},
        {{}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "no key" : c.arguments.back());
        Program program(c.arguments);
        EXPECT_EQ(program.finish(), c.status);
        EXPECT_EQ(program.rest_of_output(), "");
        EXPECT_NE(program.error_output(), "");
    }
    Program help({"--help"});
    EXPECT_EQ(help.finish(), 0);
    EXPECT_NE(help.rest_of_output().find("port=PORT url=URL"), std::string::npos);
}

} // namespace
} // namespace velgrane::service
