/*
 * Checks that refreshing a film database copies the expand mode and impact out of the LUT files,
 * and that the attribute reader hands on its error. The first test builds a user container in a
 * temporary folder, with LUT files and matching database rows, and only then constructs the
 * platform::User through which it reads the profiles back. The second calls the reader directly on
 * a path that does not exist.
 */
#include "src/film/mlut_attribute_reader.h"

#include "platform/user.h"
#include "src/film/profile_storage.h"
#include "tests/film/support/lut_fixtures.h"
#include "tests/platform/support/profile_fixtures.h"
#include "tests/platform/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace velgrane {
namespace {

using nlohmann::json;

// The refresh of a writable film database fills missing expand values from the LUT files.
TEST(MLutAttributeReader, TheRefreshTakesTheExpandValuesFromTheLutFile)
{
    test::TempDir root;
    test::ScopedEnv local("VELGRANE_USER_LOCAL", root.path());
    test::ScopedEnv no_test_mode("VELGRANE_TEST_MODE_PROFILES", std::nullopt);
    const std::string container = root.path() + "/velgrane/bench";
    std::filesystem::create_directories(container + "/LUTs/film/cache");
    test::create_film_database(container + "/" + platform::film::ProfileStorage::film_file_name);

    struct Case {
        std::string id;
        std::vector<std::pair<std::string, std::string>> attributes;
        bool readable;
        int mode;
        float impact;
    };
    // A readable file without the attributes replaces the stored values with the defaults 0 and
    // 1.0. A file that cannot be read leaves the row as it was inserted, at -1 and 0.0.
    const Case cases[] = {
        {"with", {{"nsexpandBlendingMode", "3"}, {"nsexpandImpact", "0.75"}}, true, 3, 0.75f},
        {"without", {}, true, 0, 1.0f},
        {"broken", {}, false, -1, 0.0f},
    };
    for (const Case& c : cases) {
        const std::string local_path = "/LUTs/film/" + c.id + ".mlut";
        if (c.readable) {
            test::LutFile file;
            file.attributes = c.attributes;
            file.payloads = {test::pseudo_random_bytes(100, 1), test::pseudo_random_bytes(100, 2)};
            test::write_lut_file(container + local_path, file);
        } else {
            test::write_bytes(container + local_path, {'x'});
        }
        json record = test::film_record(c.id, 1, local_path);
        // These starting values differ from what the two readable cases expect, so a row the
        // refresh skipped cannot pass for one it filled.
        record["expand_mode"] = -1;
        record["expand_impact"] = 0.0;
        test::FilmRow row;
        row.record = record;
        test::insert_film_row(container + "/" + platform::film::ProfileStorage::film_file_name, row);
    }

    // The container's own databases use the mlut reader unless told otherwise.
    const platform::User user("bench", 0);
    for (const Case& c : cases) {
        const auto profile = user.get_film_storage()->get(c.id);
        ASSERT_TRUE(profile) << c.id;
        EXPECT_EQ(profile->expand_mode, c.mode) << c.id;
        EXPECT_EQ(profile->expand_impact, c.impact) << c.id;
    }
    EXPECT_TRUE(std::filesystem::is_empty(container + "/LUTs/film/cache")) << "the refresh writes no cache";
}

TEST(MLutAttributeReader, ReportsTheReadersError)
{
    test::TempDir folder;
    const auto missing = platform::film::mlut_attribute_reader()->read(folder / "none.mlut");
    ASSERT_FALSE(missing);
    // The same code MLutXmp::load gives for a file it cannot open.
    EXPECT_EQ(missing.error().value(), 602);
}

} // namespace
} // namespace velgrane
