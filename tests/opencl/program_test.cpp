#include "gpu/device_cache.h"
#include "gpu/function.h"
#include "gpu/program_cache_dir.h"
#include "gpu/core/string_hash.h"
#include "src/platforms/opencl/context.h"
#include "src/platforms/opencl/program.h"
#include "tests/gpu/support/gpu_test.h"
#include "tests/kernels/support/kernel_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>

// Named sources of this suite, found among the program's own symbols.
extern "C" {
extern const char kernels_blur_cl[];
extern const std::uint32_t kernels_blur_cl_len;
extern const char tests_opencl_unsized_cl[];
extern const char tests_opencl_broken_cl[];
extern const std::uint32_t tests_opencl_broken_cl_len;
}
const char kernels_blur_cl[] = "__kernel void kernel_probe_blur(__global float* out) { out[0] = 1.0f; }";
const std::uint32_t kernels_blur_cl_len = sizeof(kernels_blur_cl) - 1;
const char tests_opencl_unsized_cl[] = "__kernel void kernel_probe_unsized(void) {}";
const char tests_opencl_broken_cl[] = "__kernel void kernel_probe_broken(void) { this is not OpenCL C }";
const std::uint32_t tests_opencl_broken_cl_len = sizeof(tests_opencl_broken_cl) - 1;

namespace velgrane {
namespace {

namespace fs = std::filesystem;

// A fresh folder of its own for each test, under the build tree's test state.
fs::path fresh_folder(const std::string& name)
{
    const char* root = std::getenv("VELGRANE_TEST_TMP");
    fs::path folder = fs::path(root ? root : fs::temp_directory_path().string()) / name;
    fs::remove_all(folder);
    return folder;
}

std::vector<char> bytes_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ProbeResult {
    int status = -1;
    std::string output;
};

ProbeResult run_probe(const fs::path& cache_folder)
{
    const std::string command = "'" VELGRANE_CACHE_PROBE "' '" + cache_folder.string() + "' 2>&1";
    ProbeResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return result;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe)) {
        result.output += buffer;
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string expected_file_name()
{
    std::string source;
    opencl::embedded_source(source);
    const opencl::Context context(test::gpu_queue());
    return opencl::format_cached_binary_name(
        hash::fnv1a(source), hash::fnv1a(opencl::get_device_name(context.get_device())));
}

std::vector<fs::path> files_in(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    return files;
}

TEST(OpenclProgram, CacheFileNamePadsOnlyTheSourceHash)
{
    EXPECT_EQ(opencl::format_cached_binary_name(0xabc, 0xabc), "0000000000000abc_abc");
    EXPECT_EQ(opencl::format_cached_binary_name(0xfedcba9876543210ull, 0x1), "fedcba9876543210_1");
}

TEST(OpenclProgram, BinaryCacheIsWrittenOnceAndLoadedByTheNextProcess)
{
    const fs::path folder = fresh_folder("binary-cache-reuse");
    const fs::path file = folder / expected_file_name();

    const ProbeResult first = run_probe(folder);
    ASSERT_EQ(first.status, 0) << first.output;
    // The first run compiles for the cache, then builds its program from the new file.
    EXPECT_EQ(first.output, "source=1 binary=1\n");
    ASSERT_EQ(files_in(folder), std::vector<fs::path>{file});
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    const auto written = bytes_of(file);

    const ProbeResult second = run_probe(folder);
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(second.output, "source=0 binary=1\n");
    EXPECT_EQ(bytes_of(file), written);
}

TEST(OpenclProgram, ACorruptCacheFileIsReplacedAndTheKernelStillRuns)
{
    const fs::path folder = fresh_folder("binary-cache-corrupt");
    ASSERT_EQ(run_probe(folder).status, 0);
    const fs::path file = folder / expected_file_name();
    const std::string junk = "this is not a program binary";
    for (const std::string& content : {junk, std::string()}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;

        const ProbeResult run = run_probe(folder);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "source=1 binary=1\n");
        const auto replaced = bytes_of(file);
        EXPECT_GT(replaced.size(), junk.size());
        EXPECT_EQ(files_in(folder), std::vector<fs::path>{file}) << "no temporary file may remain";
    }
}

TEST(OpenclProgram, NamedSourcesAreFoundAmongTheProgramsSymbols)
{
    EXPECT_EQ(opencl::find_embedded_source("kernels/blur.cl"), kernels_blur_cl);

    auto failure = [](const std::string& path) {
        try {
            opencl::find_embedded_source(path);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("found");
    };
    EXPECT_EQ(failure("kernels/missing.cl"),
        "could not find embedded opencl code for 'kernels/missing.cl' error: kernel source is not found");
    EXPECT_EQ(failure("tests/opencl/unsized.cl"),
        "could not find embedded opencl code for 'tests/opencl/unsized.cl' error: kernel source size is wrong");

    Function blur(test::gpu_queue(), "kernel_probe_blur", false, "kernels/blur.cl");
    EXPECT_EQ(blur.get_library_path(), "kernels/blur.cl");
}

TEST(OpenclProgram, ABuildErrorCarriesTheCompilerLog)
{
    opencl::set_cache_dir(fresh_folder("binary-cache-broken").string());
    try {
        Function(test::gpu_queue(), "kernel_probe_broken", false, "tests/opencl/broken.cl");
        FAIL() << "a broken source was built";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Unable to build OpenCL program from: ': \n[", 0), 0u) << text;
        EXPECT_NE(text.find("error"), std::string::npos) << text;
    }
}

// Every kernel name that host code spells out must exist in the kernel library.
TEST(OpenclProgram, EveryKernelNameOfTheHostCodeIsInTheLibrary)
{
    std::string source;
    opencl::embedded_source(source);
    const opencl::Context context(test::gpu_queue());
    cl_program program = opencl::build_program(context, source, "", "");
    std::size_t size = 0;
    ASSERT_EQ(clGetProgramInfo(program, CL_PROGRAM_KERNEL_NAMES, 0, nullptr, &size), CL_SUCCESS);
    std::string names(size, '\0');
    ASSERT_EQ(clGetProgramInfo(program, CL_PROGRAM_KERNEL_NAMES, size, names.data(), nullptr), CL_SUCCESS);
    clReleaseProgram(program);
    names.resize(names.find('\0') == std::string::npos ? names.size() : names.find('\0'));
    std::set<std::string> in_library;
    std::stringstream list(names);
    for (std::string name; std::getline(list, name, ';');) {
        in_library.insert(name);
    }

    const std::set<std::string> used = test::host_kernel_names(VELGRANE_SOURCE_DIR);
    for (const auto& name : used) {
        EXPECT_TRUE(in_library.contains(name)) << name << " is used by the host but not in the kernel library";
    }
    EXPECT_TRUE(used.contains("kernel_velgrane_pass"));
}

} // namespace
} // namespace velgrane
