#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velgrane::test {

// A fresh folder below VELGRANE_TEST_TMP, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const noexcept { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets (or, with no value, unsets) an environment variable and restores it at the end.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

std::vector<std::uint8_t> read_bytes(const std::string& path);
std::string read_text(const std::string& path);
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
unsigned file_mode(const std::string& path); // permission bits

// What a program run through the shell left: its exit status (-1 when it did not exit) and all
// it wrote to stdout and stderr.
struct ProgramRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs the program with the arguments (already quoted for the shell) and no input, in the
// folder when one is given.
ProgramRun run_program(const std::string& program, const std::string& arguments, const std::string& folder = {});

// Runs the function in a forked child and returns whether it returned true there; state set up
// in the child (environment, process-wide statics) never reaches the calling process.
bool in_child(const std::function<bool()>& body);

// Runs the write in a forked child whose files may not grow past `limit` bytes, so the kernel
// ends it (SIGXFSZ) midway through a longer write, as a kill would. True when it ended so.
bool killed_while_writing(const std::function<void()>& write, std::size_t limit);

// A process that only waits until this object kills it: stands for a run still writing.
class IdleProcess {
public:
    IdleProcess();
    ~IdleProcess();
    IdleProcess(const IdleProcess&) = delete;
    IdleProcess& operator=(const IdleProcess&) = delete;

    int pid() const noexcept { return pid_; }

private:
    int pid_;
};

// Sets the file's modification time that far back.
void age_file(const std::string& path, std::chrono::seconds age);

} // namespace velgrane::test
