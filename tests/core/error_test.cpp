/*
 * Fixes how error codes become messages and truth values, how they compare with standard
 * conditions, how formatted text is prefixed and cut, and what the file-system helpers report. An
 * Error converts to false on success, so EXPECT_FALSE on a helper's result means that it worked.
 * The file-system tests share a fixture that gives each test a fresh folder with one regular file
 * in it and removes the folder afterwards.
 */
#include "gpu/core/error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velgrane {
namespace {

struct MessageCase {
    int code;
    std::string stored;
    std::string expected;
    bool is_error;
};

TEST(ErrorTest, MessagesAndTruthFollowTheCodeTable)
{
    // A stored text wins over the text for the code, as the two rows for 300 show. With nothing
    // stored, 602 and 605 give the same text as 400. The truth value follows the code alone.
    const MessageCase cases[] = {
        {0, "", "OK", false},
        {300, "", "Not supported format", true},
        {300, "Image pixel depth is not supported", "Image pixel depth is not supported", true},
        {400, "", "Unknown error", true},
        {602, "", "Unknown error", true},
        {602, "Film profile has not been found...", "Film profile has not been found...", true},
        {605, "", "Unknown error", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const Error e = make_error(make_error_code(c.code), c.stored);
        EXPECT_EQ(e.message(), c.expected);
        EXPECT_EQ(static_cast<bool>(e), c.is_error);
        EXPECT_STREQ(e.code().category().name(), "Velgrane");
        EXPECT_EQ(e.value(), c.code);
    }
}

TEST(ErrorTest, DefaultIsSuccessInOwnCategory)
{
    const Error e;
    EXPECT_FALSE(e);
    EXPECT_EQ(e.message(), "OK");
    // Standard categories compare by address, so a default Error must refer to the one shared
    // instance, not to an equal copy.
    EXPECT_EQ(&e.code().category(), &ErrorCategory::instance());
}

TEST(ErrorTest, EquivalenceWithPlainConditionComparesValuesOnly)
{
    const std::error_code code = make_error_code(602);
    // The standard's default equivalence also compares categories and would give false here. This
    // category has to override it for 602 to match across categories.
    EXPECT_TRUE(code == std::error_condition(602, std::generic_category()));
    EXPECT_FALSE(code == std::error_condition(603, std::generic_category()));
    EXPECT_EQ(code.default_error_condition().value(), 602);
    EXPECT_EQ(&code.default_error_condition().category(), &ErrorCategory::instance());
}

TEST(ErrorStringTest, PrefixesAndFillsTheFormat)
{
    EXPECT_EQ(error_string("File %s could not be found or has no certain permissions", "/a/b.txt"),
              "Velgrane error: File /a/b.txt could not be found or has no certain permissions");
    EXPECT_EQ(plain_error_string("%d MB of %d MB", 12, 34), "12 MB of 34 MB");
}

TEST(ErrorStringTest, KeepsAtMost1023Characters)
{
    const std::string long_text(2000, 'x');
    // The limit applies to the formatted text before the prefix is added: 16 + 1023 = 1039
    // characters here, against 1023 without the prefix.
    EXPECT_EQ(error_string("%s", long_text.c_str()), "Velgrane error: " + std::string(1023, 'x'));
    EXPECT_EQ(plain_error_string("%s", long_text.c_str()), std::string(1023, 'x'));
    const std::string exact(1023, 'y');
    EXPECT_EQ(plain_error_string("%s", exact.c_str()), exact);
}

class FileSystemErrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test name in the path keeps the fixture's tests out of each other's folders.
        // Removing the folder first clears what a run that never reached TearDown left behind.
        root_ = std::filesystem::temp_directory_path() /
                ("velgrane-error-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        file_ = (root_ / "plain.txt").string();
        // The temporary stream closes at the end of the statement, so the file is written before a
        // test opens it.
        std::ofstream(file_) << "x";
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::filesystem::path root_;
    std::string file_;
};

TEST_F(FileSystemErrorTest, CheckFileAccess)
{
    EXPECT_FALSE(check_file_access(file_, 0));
    EXPECT_FALSE(check_file_access(file_, 4));
    EXPECT_FALSE(check_file_access(file_, 6));

    // Tests run as root, so permissions cannot refuse access: a missing path and a path through
    // a regular file show the refusal.
    for (const std::string& refused : {(root_ / "missing.txt").string(), file_ + "/inner"}) {
        SCOPED_TRACE(refused);
        const Error e = check_file_access(refused, 6);
        EXPECT_EQ(e.value(), 605);
        EXPECT_EQ(e.message(), "Velgrane error: File " + refused + " could not be found or has no certain permissions");
    }
}

TEST_F(FileSystemErrorTest, CreateDirectories)
{
    const std::string nested = (root_ / "a" / "b" / "c").string();
    EXPECT_FALSE(create_directories(nested));
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    EXPECT_FALSE(create_directories(nested)) << "an existing folder is success";

    // A regular file stands where a parent folder is needed, so creation fails even for root. The
    // error carries the system's own text, without the prefix, in place of the "Unknown error"
    // that a bare 400 gives.
    const Error below_file = create_directories(file_ + "/sub");
    EXPECT_EQ(below_file.value(), 400);
    EXPECT_FALSE(below_file.message().empty());
    EXPECT_EQ(below_file.message().find("Velgrane error: "), std::string::npos);
    EXPECT_EQ(below_file.message(), std::make_error_code(std::errc::not_a_directory).message());
}

} // namespace
} // namespace velgrane
