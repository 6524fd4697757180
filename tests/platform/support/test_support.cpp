/*
 * Gives the tests temporary folders, environment changes that undo themselves, whole-file access
 * and child processes. The folder, environment and idle-process types do their work in the
 * constructor and reverse it in the destructor, so their scope sets how long the effect lasts.
 * Code that could harm the test process, such as a lowered resource limit, runs in a forked child
 * whose exit status carries the result back.
 */
#include "tests/platform/support/test_support.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velgrane::test {

TempDir::TempDir()
{
    const char* base = std::getenv("VELGRANE_TEST_TMP");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/storage-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so afterwards pattern holds the real name.
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code form does not throw for a file that cannot be removed; an exception leaving a
    // destructor would end the program.
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name))
{
    // The old text is copied, because the pointer may not survive the setenv below.
    if (const char* old = std::getenv(name_.c_str())) {
        previous_ = old;
    }
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv()
{
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

std::vector<std::uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_text(const std::string& path)
{
    const auto bytes = read_bytes(path);
    return {bytes.begin(), bytes.end()};
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

unsigned file_mode(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw std::runtime_error("cannot stat " + path);
    }
    return info.st_mode & 07777;
}

ProgramRun run_program(const std::string& program, const std::string& arguments, const std::string& folder)
{
    const TempDir capture;
    std::string command = folder.empty() ? "" : "cd '" + folder + "' && ";
    // arguments stays unquoted so that the shell splits it into words.
    command += "'" + program + "' " + arguments + " >'" + capture / "out" + "' 2>'" + capture / "err" + "' </dev/null";
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_text(capture / "out");
    run.err = read_text(capture / "err");
    return run;
}

bool in_child(const std::function<bool()>& body)
{
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        bool ok = false;
        // An exception counts as false; _exit then skips the parent's destructors and exit
        // handlers, copied by the fork.
        try {
            ok = body();
        } catch (...) {
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool killed_while_writing(const std::function<void()>& write, std::size_t limit)
{
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        const rlimit size{limit, limit};
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        // The default action is what ends the child once a file would pass limit bytes; the core
        // limit is 0 because that action would also dump core.
        std::signal(SIGXFSZ, SIG_DFL);
        ::setrlimit(RLIMIT_FSIZE, &size);
        try {
            write();
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A write that fits within the limit lets the child exit with 0, which gives false here.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

IdleProcess::IdleProcess() : pid_(::fork())
{
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        // pause returns after a handled signal, so it is called again.
        for (;;) {
            ::pause();
        }
    }
}

IdleProcess::~IdleProcess()
{
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

void age_file(const std::string& path, std::chrono::seconds age)
{
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
}

} // namespace velgrane::test
