#include "gpu/device_cache.h"
#include "gpu/function.h"
#include "gpu/program_cache_dir.h"
#include "gpu/core/string_hash.h"
#include "src/platforms/opencl/binary_cache_entry.h"
#include "src/platforms/opencl/context.h"
#include "src/platforms/opencl/program.h"
#include "tests/gpu/support/gpu_test.h"
#include "tests/kernels/support/kernel_names.h"
#include "tests/platform/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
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

// The check file beside a cache file holds the file's length and FNV-1a hash.
bool entry_is_whole(const fs::path& file)
{
    const auto bytes = bytes_of(file);
    const auto check = bytes_of(file.string() + ".check");
    std::istringstream fields(std::string(check.begin(), check.end()));
    std::size_t length = 0;
    std::string hash;
    fields >> length >> hash;
    char expected_hash[17];
    std::snprintf(expected_hash, sizeof(expected_hash), "%016llx",
        static_cast<unsigned long long>(hash::fnv1a(std::string_view(bytes.data(), bytes.size()))));
    return !bytes.empty() && length == bytes.size() && hash == expected_hash;
}

// What the probe printed on its standard output, and on its standard error apart: the OpenCL
// runtime may write its compiler's diagnostics there whenever a program is built from source.
struct ProbeResult {
    int status = -1;
    std::string output;
    std::string errors;
};

struct RunningProbe {
    FILE* pipe = nullptr;
    fs::path errors;
};

// Starts the probe in a process of its own; `environment` is put before the command.
RunningProbe start_probe(const fs::path& cache_folder, const std::string& environment = "")
{
    static int started = 0;
    const fs::path errors = fs::temp_directory_path()
        / ("velgrane-cache-probe-" + std::to_string(::getpid()) + "-" + std::to_string(started++) + ".err");
    const std::string command = environment + " '" VELGRANE_CACHE_PROBE "' '" + cache_folder.string() + "' 2>'"
        + errors.string() + "'";
    return {::popen(command.c_str(), "r"), errors};
}

// Exit status, or 128 + the signal that ended the probe.
ProbeResult finish_probe(const RunningProbe& probe)
{
    ProbeResult result;
    if (!probe.pipe) {
        return result;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), probe.pipe)) {
        result.output += buffer;
    }
    const int status = ::pclose(probe.pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream errors(probe.errors);
    result.errors.assign(std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>());
    errors.close();
    fs::remove(probe.errors);
    return result;
}

ProbeResult run_probe(const fs::path& cache_folder) { return finish_probe(start_probe(cache_folder)); }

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
    std::sort(files.begin(), files.end());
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
    ASSERT_EQ(first.status, 0) << first.output << first.errors;
    // The first run compiles for the cache, then builds its program from the new file.
    EXPECT_EQ(first.output, "source=1 binary=1\n");
    ASSERT_EQ(files_in(folder), (std::vector<fs::path>{file, file.string() + ".check"}));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    const auto written = bytes_of(file);
    // The cache file is the binary alone; its length and hash live in the check file.
    EXPECT_EQ(std::string(written.begin(), written.begin() + 4), "pocl");
    EXPECT_TRUE(entry_is_whole(file));

    const ProbeResult second = run_probe(folder);
    ASSERT_EQ(second.status, 0) << second.output << second.errors;
    EXPECT_EQ(second.output, "source=0 binary=1\n");
    EXPECT_EQ(bytes_of(file), written);
}

// A damaged entry never reaches the runtime (a binary cut by one byte crashed it): it is
// removed, the source compiled and the entry written anew.
TEST(OpenclProgram, ADamagedCacheEntryIsReplacedAndTheKernelStillRuns)
{
    const fs::path folder = fresh_folder("binary-cache-damaged");
    ASSERT_EQ(run_probe(folder).status, 0);
    const fs::path file = folder / expected_file_name();
    const fs::path check = file.string() + ".check";
    const auto good = bytes_of(file);
    const auto good_check = bytes_of(check);
    auto put = [](const fs::path& path, const std::vector<char>& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    auto restore = [&] {
        fs::remove_all(file);
        put(file, good);
        put(check, good_check);
    };
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    const std::vector<Case> cases = {
        {"cut by one byte", [&] { fs::resize_file(file, good.size() - 1); }},
        {"one byte changed", [&] {
             auto bytes = good;
             bytes[bytes.size() / 2] ^= 0x5a;
             put(file, bytes);
         }},
        {"junk", [&] { put(file, {'j', 'u', 'n', 'k'}); }},
        {"empty", [&] { put(file, {}); }},
        {"no check file", [&] { fs::remove(check); }},
        {"check file of another binary", [&] { put(check, {'1', '2', ' ', '0', '\n'}); }},
        {"a folder", [&] {
             fs::remove(file);
             fs::create_directories(file / "inside");
         }},
        {"a link to the binary", [&] {
             fs::rename(file, folder / "elsewhere");
             fs::create_symlink(folder / "elsewhere", file);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restore();
        c.damage();
        const ProbeResult run = run_probe(folder);
        ASSERT_EQ(run.status, 0) << run.output << run.errors;
        EXPECT_EQ(run.output, "source=1 binary=1\n");
        // The new binary may differ from the first: it carries what the runtime has compiled
        // since.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_TRUE(entry_is_whole(file));
        fs::remove(folder / "elsewhere");
        EXPECT_EQ(files_in(folder), (std::vector<fs::path>{file, check})) << "no temporary file may remain";
    }
}

// A cache write killed midway leaves its temporary; the next process to build removes it, but
// never the temporary of a run still writing.
TEST(OpenclProgram, TheTemporaryOfAWriteKilledMidwayIsRemovedAtTheNextStart)
{
    const fs::path folder = fresh_folder("binary-cache-killed");
    fs::create_directories(folder);
    const fs::path file = folder / expected_file_name();
    ASSERT_TRUE(test::killed_while_writing(
        [&] { opencl::write_cache_entry(file.string(), std::vector<unsigned char>(65536, 7)); }, 4096));
    const std::vector<fs::path> killed = files_in(folder);
    ASSERT_EQ(killed.size(), 1u) << "the killed write left its temporary";
    test::age_file(killed.front().string(), std::chrono::hours(1));
    const test::IdleProcess still_writing;
    const fs::path in_progress = file.string() + ".tmp-" + std::to_string(still_writing.pid()) + "-a1B2c3";
    test::write_bytes(in_progress.string(), {1});
    test::age_file(in_progress.string(), std::chrono::hours(1));

    const ProbeResult run = run_probe(folder);
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_TRUE(entry_is_whole(file));
    EXPECT_EQ(files_in(folder), (std::vector<fs::path>{file, file.string() + ".check", in_progress}));
}

// A folder that others may write to, or that belongs to someone else, could hold a planted
// binary: nothing from it is loaded, and nothing is written to it.
TEST(OpenclProgram, ABinaryInAFolderOthersControlIsNeverLoaded)
{
    const fs::path folder = fresh_folder("binary-cache-shared");
    ASSERT_EQ(run_probe(folder).status, 0);
    const fs::path file = folder / expected_file_name();
    const auto planted = bytes_of(file);
    struct Case {
        const char* name;
        fs::perms permissions;
        bool other_owner;
    };
    const std::vector<Case> cases = {
        {"writable by the group", fs::perms::owner_all | fs::perms::group_all, false},
        {"writable by everyone", fs::perms::all, false},
        {"owned by someone else", fs::perms::owner_all, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.other_owner && ::geteuid() != 0) {
            continue;  // only the superuser can hand a folder to someone else
        }
        fs::permissions(folder, c.permissions);
        if (c.other_owner) {
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        }
        const ProbeResult run = run_probe(folder);
        ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), ::getegid()), 0);
        fs::permissions(folder, fs::perms::owner_all);
        ASSERT_EQ(run.status, 0) << run.output << run.errors;
        EXPECT_EQ(run.output, "source=2 binary=0\n");
        EXPECT_EQ(bytes_of(file), planted);
    }
}

TEST(OpenclProgram, WithoutAnyCacheFolderBuildingIsAnError)
{
    const ProbeResult run = run_probe("");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "there is no folder for the OpenCL program cache: set XDG_CACHE_HOME or HOME\n");
}

// Processes that start together on a cold runtime cache: the first builds the entry, the others
// wait for it and load it. Before, each compiled and took the runtime's binary while another
// rewrote the runtime's cache, and now and then stored a binary that aborted its loaders.
TEST(OpenclProgram, ProcessesStartedTogetherCompileTheLibraryOnce)
{
    const fs::path folder = fresh_folder("binary-cache-together");
    const fs::path runtime_cache = fresh_folder("binary-cache-together-runtime");
    fs::create_directories(runtime_cache);
    std::vector<RunningProbe> probes;
    for (int i = 0; i < 4; ++i) {
        probes.push_back(start_probe(folder, "POCL_CACHE_DIR='" + runtime_cache.string() + "'"));
    }
    std::uint64_t compiled = 0;
    for (const RunningProbe& probe : probes) {
        const ProbeResult run = finish_probe(probe);
        ASSERT_EQ(run.status, 0) << run.output << run.errors;
        unsigned long long from_source = 0;
        unsigned long long from_binary = 0;
        ASSERT_EQ(std::sscanf(run.output.c_str(), "source=%llu binary=%llu", &from_source, &from_binary), 2)
            << run.output << run.errors;
        EXPECT_EQ(from_binary, 1u);
        compiled += from_source;
    }
    EXPECT_EQ(compiled, 1u);
    fs::remove_all(runtime_cache);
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
