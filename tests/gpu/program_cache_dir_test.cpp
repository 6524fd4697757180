/*
 * Checks how the cache root is derived from the environment and which folders count as private.
 * The first test changes only environment variables and compares paths, while the second steps a
 * real folder through several permission sets and then removes it.
 */
#include "gpu/program_cache_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace velgrane {
namespace {

namespace fs = std::filesystem;

// Each case sets the environment of this process; every test runs in a process of its own.
TEST(ProgramCacheDir, OnlyAnAbsoluteXdgCacheHomeIsUsed)
{
    struct Case {
        // Null means the variable is unset, which is a separate case from an empty value.
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/var/cache/someone", "/home/someone", "/var/cache/someone/velgrane"},
        {"relative/cache", "/home/someone", "/home/someone/.cache/velgrane"},
        {"", "/home/someone", "/home/someone/.cache/velgrane"},
        {nullptr, "/home/someone", "/home/someone/.cache/velgrane"},
    };
    // Both variables are set or cleared on every pass, so no case inherits a value from the one
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        if (c.xdg) {
            ::setenv("XDG_CACHE_HOME", c.xdg, 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(opencl::get_user_cache_root(), c.expected);
    }
}

TEST(ProgramCacheDir, APrivateFolderBelongsToTheUserAndOnlyTheUserWritesToIt)
{
    const char* root = std::getenv("VELGRANE_TEST_TMP");
    const fs::path folder = fs::path(root ? root : "/tmp") / "program-cache-dir-private";
    // Clears anything left behind by an interrupted run.
    fs::remove_all(folder);
    fs::create_directories(folder);
    struct Case {
        fs::perms permissions;
        bool is_private;
    };
    // Reading or searching by others is accepted, as in mode 0741; a write bit for group (0720) or
    // others (0702) is enough to refuse the folder.
    const Case cases[] = {
        {fs::perms::owner_all, true},
        {fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec, true},
        {fs::perms::owner_all | fs::perms::group_write, false},
        {fs::perms::owner_all | fs::perms::others_write, false},
    };
    for (const auto& c : cases) {
        // Replaces the whole mode by default, so bits do not build up between cases.
        fs::permissions(folder, c.permissions);
        EXPECT_EQ(opencl::is_private_folder(folder.string()), c.is_private)
            << static_cast<int>(c.permissions);
    }
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_FALSE(opencl::is_private_folder((folder / "missing").string()));
    EXPECT_FALSE(opencl::is_private_folder(""));
    fs::remove_all(folder);
}

} // namespace
} // namespace velgrane
