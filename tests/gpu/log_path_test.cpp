/*
 * Each table row puts two environment variables in place through scope guards, compares the path
 * the log code derives from them, and restores the environment before the next row.
 */
#include "gpu/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace velgrane {
namespace {

// Sets or clears a variable for the scope and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // The old value is copied before the change below, since setenv may invalidate getenv's
        // pointer; a variable set to "" still counts as set and is restored as "".
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    // Not copied, so the name must outlive the guard, as string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(LogFilePath, ComesFromTheEnvironmentEmptyCountingAsUnset)
{
    struct Case {
        const char* logfile;
        const char* temp;
        const char* expected;
    };
    const Case cases[] = {
        {"/var/log/velgrane.txt", "/scratch", "/var/log/velgrane.txt"},
        {"", "/scratch", "/scratch/VelgranePluginLog.txt"},
        {nullptr, "/scratch", "/scratch/VelgranePluginLog.txt"},
        {"", "", "/tmp/VelgranePluginLog.txt"},
        {nullptr, nullptr, "/tmp/VelgranePluginLog.txt"},
    };
    for (const auto& c : cases) {
        ScopedEnv logfile("VELGRANE_LOGFILE", c.logfile);
        ScopedEnv temp("TEMP", c.temp);
        EXPECT_EQ(log_file_path_from_environment(), c.expected);
    }
}

} // namespace
} // namespace velgrane
