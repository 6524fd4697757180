/*
 * Builds users below a temporary root and checks where their files land, which databases the flags
 * let them write, how the user id is derived and which container names are turned away. The root
 * comes from environment variables, so a test sets these through ScopedEnv before it constructs a
 * User or UserHolder. Paths are compared as text, while created files are looked for on disk.
 */
#include "platform/user.h"

#include "gpu/core/string_hash.h"
#include "tests/platform/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace velgrane::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;

TEST(UserContainerTest, FoldersAndFilesBelowTheRoot)
{
    TempDir root;
    // Declared after the folder, so the variable is restored before the folder it points to is
    // removed.
    ScopedEnv local("VELGRANE_USER_LOCAL", root.path());
    const User user("bench", 12);
    const std::string folder = root.path() + "/velgrane/bench";

    // With true the LUT getters give a fixed path outside the container; with false they give the
    // matching folder inside it. The caches have just the one place, in the container.
    const std::pair<std::string, std::string> cases[] = {
        {user.get_container_path(), folder},
        {user.get_preferences_path(), folder + "/preferences.json"},
        {user.get_camera_lut_folder(true), "/LUTs/camera"},
        {user.get_camera_lut_folder(false), folder + "/LUTs/camera"},
        {user.get_camera_lut_cache_folder(), folder + "/LUTs/camera/cache"},
        {user.get_film_lut_folder(true), "/LUTs/film"},
        {user.get_film_lut_folder(false), folder + "/LUTs/film"},
        {user.get_film_lut_cache_folder(), folder + "/LUTs/film/cache"},
        {user.get_print_lut_folder(true), "/LUTs/print"},
        {user.get_print_lut_folder(false), folder + "/LUTs/print"},
        {user.get_print_lut_cache_folder(), folder + "/LUTs/print/cache"},
        {user.get_camera_storage()->get_path(), folder + "/camera_profile_1_4.db"},
        {user.get_film_storage()->get_path(), folder + "/film_profiles_1_4.db"},
    };
    for (const auto& [actual, expected] : cases) {
        EXPECT_EQ(actual, expected);
    }
    EXPECT_EQ(user.get_container_name(), "bench");
    // The container folder is private (it holds the access token); none of the LUT folders is made.
    EXPECT_EQ(test::file_mode(folder), 0700u);
    EXPECT_FALSE(std::filesystem::exists(folder + "/LUTs"));
}

TEST(UserContainerTest, RootFallsBackToTheDataHomeWhenTheOverrideIsEmpty)
{
    TempDir data;
    ScopedEnv local("VELGRANE_USER_LOCAL", "");
    ScopedEnv xdg("XDG_DATA_HOME", data.path());
    const UserHolder user("c1", 0);
    EXPECT_EQ(user.get_container_path(), data.path() + "/velgrane/c1");
    EXPECT_TRUE(std::filesystem::is_directory(user.get_container_path()));
}

TEST(UserContainerTest, UserIdIsTheHashOfTheLoginName)
{
    TempDir root;
    ScopedEnv local("VELGRANE_USER_LOCAL", root.path());
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    struct Case {
        std::optional<std::string> username;
        std::optional<std::string> user;
        std::string expected;
    };
    // The first three rows share one number, the hash of abc: USERNAME wins over USER, and an
    // unset or empty USERNAME gives way to USER. With neither set, the name comes from the account
    // of the effective user id.
    const Case cases[] = {
        {"abc", "other", "16654208175385433931"},
        {std::nullopt, "abc", "16654208175385433931"},
        {"", "abc", "16654208175385433931"},
        {std::nullopt, std::nullopt, std::to_string(hash::fnv1a(account->pw_name))},
    };
    for (const Case& c : cases) {
        ScopedEnv username("USERNAME", c.username);
        ScopedEnv user("USER", c.user);
        EXPECT_EQ(UserHolder("bench", 0).get_user_id(), c.expected) << c.username.value_or("(unset)");
    }
}

TEST(UserContainerTest, FlagsDecideWhichDatabasesAreWritten)
{
    struct Case {
        int flags;
        bool camera_created;
        bool film_created;
    };
    // 4 makes the film and print databases read-only, 8 the camera database, and 12 is both. A
    // fresh root for each case keeps one case's files from counting as another's.
    for (const Case c : {Case{0, true, true}, Case{12, false, false}, Case{4, true, false}, Case{8, false, true}}) {
        TempDir root;
        ScopedEnv local("VELGRANE_USER_LOCAL", root.path());
        User user("bench", c.flags);
        const std::string folder = user.get_container_path();
        // A writable storage gives a new container its schema; a read-only one leaves it alone.
        EXPECT_EQ(std::filesystem::exists(folder + "/camera_profile_1_4.db"), c.camera_created) << c.flags;
        EXPECT_EQ(std::filesystem::exists(folder + "/film_profiles_1_4.db"), c.film_created) << c.flags;
        EXPECT_EQ(std::filesystem::exists(folder + "/print_profiles_1_4.db"), c.film_created) << c.flags;
        EXPECT_EQ(user.get_camera_storage()->is_read_only(), !c.camera_created);
        EXPECT_EQ(user.get_film_storage()->is_read_only(), !c.film_created);
        // The preferences stay writable unless bit 2 is set.
        EXPECT_FALSE(user.set_value("x", "k")) << c.flags;
    }
}

TEST(UserContainerTest, ContainerNamesThatAreNotOneFolderAreRefused)
{
    TempDir root;
    ScopedEnv local("VELGRANE_USER_LOCAL", root.path());
    // The length 3 is needed for the last name: without it the string would stop at the zero byte
    // and be the valid name a.
    for (const std::string& name : std::vector<std::string>{"", ".", "..", "../escape", "a/b", "/abs",
                                                             std::string("a\0b", 3)}) {
        EXPECT_THROW(User(name, 0), std::invalid_argument) << name;
    }
    // The root is still empty, so a refused name leaves nothing behind, not even the velgrane
    // folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path()), {}), 0);
    // Two dots are refused as a whole name, not as part of a longer one.
    EXPECT_NO_THROW(User("..name with dots..", 12));
}

} // namespace
} // namespace velgrane::platform
