// One stem per effect: a film kernel's file uses device kernels named kernel_<stem>..., the
// generic kernels of the GPU layer, or the names fixed for its effect that break the rule.

#include "tests/kernels/support/kernel_names.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace velgrane {
namespace {

namespace fs = std::filesystem;

// Scans the .cpp and .h sources directly under kernels/ for kernel names and accepts a name by its
// file's stem, by the set declared in gpu/kernels, or by a table of exceptions keyed by stem. The
// second test checks that table itself, so entries that have lost their .cpp or follow the stem
// anyway fail.
TEST(FilmKernelNames, EachEffectUsesItsStemTheGenericKernelsOrItsFixedNames)
{
    const fs::path root = VELGRANE_SOURCE_DIR;
    const auto generic = test::declared_kernels(root / "gpu" / "kernels");
    // Stops early if the scan missed a known name, as an incomplete set would make the loop report
    // generic kernels as violations.
    ASSERT_TRUE(generic.contains("kernel_velgrane_pass"));
    const auto& fixed = test::fixed_film_kernel_names();

    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(root / "kernels")) {
        const fs::path& path = entry.path();
        if (path.extension() != ".cpp" && path.extension() != ".h") {
            continue;
        }
        ++files;
        const std::string stem = path.stem().string();
        const auto own = fixed.find(stem);
        for (const auto& name : test::kernel_names_in(path)) {
            // With position 0, rfind is a prefix test: in grain.cpp, kernel_grain_row gives 0 and
            // kernel_blur gives npos.
            const bool follows_stem = name.rfind("kernel_" + stem, 0) == 0;
            // An exception counts for its own stem only; the end check must come before the
            // dereference.
            const bool listed = own != fixed.end() && own->second.contains(name);
            EXPECT_TRUE(follows_stem || listed || generic.contains(name))
                << name << " in " << path.filename().string()
                << " is neither kernel_" << stem << "..., a generic kernel, nor fixed for the effect";
        }
    }
    // With no files scanned, the loop would pass without checking anything.
    EXPECT_GT(files, 0u);
}

TEST(FilmKernelNames, FixedNamesBelongToAnEffectWithAFile)
{
    const fs::path root = VELGRANE_SOURCE_DIR;
    for (const auto& [stem, names] : test::fixed_film_kernel_names()) {
        EXPECT_TRUE(fs::exists(root / "kernels" / (stem + ".cpp"))) << stem;
        for (const auto& name : names) {
            EXPECT_NE(name.rfind("kernel_" + stem, 0), 0u) << name << " follows the stem; it needs no listing";
        }
    }
}

} // namespace
} // namespace velgrane
