/*
 * Gathers kernel names from source text with regular expressions, without compiling anything. One
 * search finds the names host code mentions in string literals, another finds the kernels that
 * device sources declare, and a table lists names by film kernel. All are given as sets of plain
 * names, so duplicates vanish and they can be compared directly.
 */
#include "tests/kernels/support/kernel_names.h"

#include <fstream>
#include <iterator>
#include <regex>

namespace fs = std::filesystem;

namespace velgrane::test {

namespace {

// A file that cannot be opened reads as empty text, so it adds no names and raises no error.
std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The quotes are part of the pattern, so a literal must be exactly one name. A name joined
// together from pieces at run time is not found.
const std::regex& literal()
{
    static const std::regex pattern(
        R"re("(kernel_[A-Za-z0-9_]+|image_to_one_channel|one_channel_to_image)")re");
    return pattern;
}

} // namespace

std::set<std::string> kernel_names_in(const fs::path& file)
{
    // Must outlive the loop, because the matches point into this string.
    const std::string text = read_text(file);
    std::set<std::string> names;
    for (std::sregex_iterator m(text.begin(), text.end(), literal()); m != std::sregex_iterator(); ++m) {
        // Group 1 is the name without its quotes.
        names.insert((*m)[1].str());
    }
    return names;
}

std::set<std::string> host_kernel_names(const fs::path& root)
{
    // Tests and benchmarks also launch kernels of probe sources of their own.
    const std::set<fs::path> skipped = {root / "tests", root / "bench", root / "gpu" / "kernels",
        root / "framework", root / ".git"};
    std::set<std::string> used;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (it->is_directory()) {
            // Skipped folders are matched by their full path under root, but build folders by the
            // start of their name at any depth, so build-debug is left out too.
            if (skipped.contains(path) || path.filename().string().rfind("build", 0) == 0) {
                // Stops the walk from entering this folder; continuing alone would still visit its
                // contents.
                it.disable_recursion_pending();
            }
            continue;
        }
        const std::string extension = path.extension().string();
        if (extension != ".cpp" && extension != ".h" && extension != ".hpp") {
            continue;
        }
        used.merge(kernel_names_in(path));
    }
    return used;
}

std::set<std::string> declared_kernels(const fs::path& folder)
{
    // The white space may include line breaks, so a declaration split after __kernel or void is
    // found. Anything between those words, such as an attribute, prevents the match.
    static const std::regex declared(R"(__kernel\s+void\s+(\w+)\s*\()");
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        // Headers are searched as well, since a kernel may be defined in one.
        if (!entry.is_regular_file() || (extension != ".cl" && extension != ".h")) {
            continue;
        }
        const std::string text = read_text(entry.path());
        for (std::sregex_iterator m(text.begin(), text.end(), declared); m != std::sregex_iterator(); ++m) {
            names.insert((*m)[1].str());
        }
    }
    return names;
}

const std::map<std::string, std::set<std::string>>& fixed_film_kernel_names()
{
    // One entry may launch several kernels, as film_profile does with two, so each key maps to a
    // set. The table is built on the first call and shared by reference afterwards.
    static const std::map<std::string, std::set<std::string>> names = {
        {"source_boost", {"kernel_velgrane_source_boost"}},
        {"camera_profile", {"kernel_velgrane_camera_profile"}},
        {"film_compression", {"kernel_velgrane_film_compression"}},
        {"film_profile", {"kernel_velgrane_film_profile", "kernel_velgrane_clut_normalize"}},
        {"bloom",
            {"kernel_glowMaskBlender", "kernel_glowBlender", "kernel_glowUpperThreshold",
                "kernel_glowBrightness", "kernel_glowBlendInverseMask", "kernel_glowReveresedEdges"}},
        {"overscan", {"kernel_velgrane_overscan_overlay"}},
        {"overscan_assembler", {"kernel_velgrane_overscan"}},
        {"film_damage",
            {"kernel_velgrane_patch01_overlay", "kernel_velgrane_patch02_overlay",
                "kernel_velgrane_patch03_overlay", "kernel_velgrane_patch04_overlay",
                "kernel_velgrane_patch05_overlay", "kernel_velgrane_patch06_overlay"}},
        {"output_blend", {"kernel_velgrane_output_blend"}},
        {"false_colors", {"kernel_falseColor"}},
    };
    return names;
}

} // namespace velgrane::test
