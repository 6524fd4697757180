/*
 * Checks join_container_path against a table of accepted and refused local paths; an accepted path
 * is the folder and the text joined unchanged.
 */
#include "platform/storage/container_path.h"

#include <gtest/gtest.h>

namespace velgrane::platform {
namespace {

TEST(ContainerPathTest, LocalPathsStayBelowTheContainer)
{
    const std::string folder = "/data/velgrane/bench";
    // Dots are refused only as a whole ".." segment, so "..stock..mlut" passes. The last input has
    // an explicit length of 13, which keeps the text after its NUL byte.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/LUTs/film/stock.mlut", folder + "/LUTs/film/stock.mlut"},
        {"/LUTs/film/..stock..mlut", folder + "/LUTs/film/..stock..mlut"},
        {"/LUTs/./film/x", folder + "/LUTs/./film/x"},
        {"/../other/x.mlut", std::nullopt},
        {"/LUTs/../../x", std::nullopt},
        {"/LUTs/..", std::nullopt},
        // Without the leading separator the text would name a sibling of the container folder.
        {"LUTs/film/x.mlut", std::nullopt},
        {"", std::nullopt},
        {"/", std::nullopt},
        {std::string("/LUTs/x\0/../y", 13), std::nullopt},
    };
    for (const auto& [local, expected] : cases) {
        EXPECT_EQ(join_container_path(folder, local), expected) << local;
    }
}

} // namespace
} // namespace velgrane::platform
