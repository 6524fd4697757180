// The embedded kernel library: a fat binary with a cubin per architecture, and every kernel
// that the host names or the OpenCL library holds as an entry of its PTX, built for the launch
// rule's blocks.
#include "gpu/kernels/cuda/launch_bounds.h"
#include "gpu/kernels/cuda/texture_record.h"
#include "gpu/core/string_hash.h"
#include "src/platforms/cuda/embedded_library.h"
#include "tests/kernels/support/kernel_names.h"
#include "tests/platform/support/test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace velgrane::cuda {
namespace {

namespace fs = std::filesystem;

using velgrane::test::read_text;

template <typename T>
T read_le(const std::string& bytes, std::size_t at)
{
    T value{};
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

TEST(CudaLibrary, IsAFatBinaryWholeAndHashedByItsBytes)
{
    std::string bytes;
    const std::uint64_t hash = embedded_library(bytes);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(velgrane_cuda_library_length));
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(read_le<std::uint32_t>(bytes, 0), 0xBA55ED50u);
    EXPECT_EQ(read_le<std::uint16_t>(bytes, 4), 1u);
    EXPECT_EQ(read_le<std::uint16_t>(bytes, 6), 16u);
    EXPECT_EQ(read_le<std::uint64_t>(bytes, 8) + 16u, bytes.size());
    EXPECT_EQ(hash, hash::fnv1a(bytes));
}

// Each entry of the fat binary (after its 16-byte header) names its kind (2 for a cubin, 1 for
// PTX), the size of its own header and of its payload, and its architecture at byte 28. The
// entry headers are read rather than the cubins' ELF headers: the toolkit compresses some
// cubins, whose ELF header then no longer stands in the bytes as it is.
TEST(CudaLibrary, HoldsACubinForEveryArchitecture)
{
    std::string bytes;
    embedded_library(bytes);
    ASSERT_GE(bytes.size(), 16u);
    std::multiset<unsigned> architectures;
    const std::size_t end = 16u + read_le<std::uint64_t>(bytes, 8);
    ASSERT_EQ(end, bytes.size());
    for (std::size_t at = 16; at < end;) {
        ASSERT_LE(at + 32, end);
        const auto header = read_le<std::uint32_t>(bytes, at + 4);
        const auto payload = read_le<std::uint64_t>(bytes, at + 8);
        ASSERT_GE(header, 32u);
        if (read_le<std::uint16_t>(bytes, at) == 2) {
            architectures.insert(read_le<std::uint32_t>(bytes, at + 28));
        }
        at += header + payload;
    }
    EXPECT_EQ(architectures, (std::multiset<unsigned>{75, 80, 86, 87, 89, 90, 100, 120}));
}

struct Entry {
    std::vector<std::size_t> parameter_sizes;
    std::string max_threads;
};

// The kernel entries of a PTX text with the byte size of each parameter and their .maxntid.
std::map<std::string, Entry> ptx_entries(const std::string& ptx)
{
    const std::regex entry(R"(\.entry\s+(\w+)\s*\(([^)]*)\)\s*((?:\.\w+[^\n{]*\n)*)\s*\{)");
    const std::regex parameter(R"(\.param\s+(?:\.align\s+\d+\s+)?\.([busf])(\d+)\s+\w+(?:\[(\d+)\])?)");
    const std::regex max_threads(R"(\.maxntid\s+([0-9, ]+))");
    std::map<std::string, Entry> entries;
    for (std::sregex_iterator m(ptx.begin(), ptx.end(), entry); m != std::sregex_iterator(); ++m) {
        Entry e;
        const std::string parameters = (*m)[2].str();
        for (std::sregex_iterator p(parameters.begin(), parameters.end(), parameter); p != std::sregex_iterator(); ++p) {
            const std::size_t bits = std::stoul((*p)[2].str());
            const std::size_t count = (*p)[3].matched ? std::stoul((*p)[3].str()) : 1;
            e.parameter_sizes.push_back(bits / 8 * count);
        }
        const std::string directives = (*m)[3].str();
        std::smatch bound;
        if (std::regex_search(directives, bound, max_threads)) {
            e.max_threads = bound[1].str();
        }
        entries[(*m)[1].str()] = e;
    }
    return entries;
}

TEST(CudaLibrary, EveryKernelIsAnEntryBuiltForTheLaunchRulesBlocks)
{
    const std::string ptx = read_text(VELGRANE_CUDA_PTX);
    const auto entries = ptx_entries(ptx);
    ASSERT_FALSE(entries.empty());

    const std::set<std::string> used = velgrane::test::host_kernel_names(VELGRANE_SOURCE_DIR);
    EXPECT_TRUE(used.contains("kernel_velgrane_pass"));
    for (const auto& name : used) {
        EXPECT_TRUE(entries.contains(name)) << name << " is used by the host but not in the CUDA library";
    }
#ifdef VELGRANE_OPENCL_LIBRARY
    // Both libraries compile one list of device files, so they hold the same kernels.
    const std::string opencl = read_text(VELGRANE_OPENCL_LIBRARY);
    const std::regex declared(R"(__kernel\s+void\s+(\w+)\s*\()");
    std::set<std::string> opencl_kernels;
    for (std::sregex_iterator m(opencl.begin(), opencl.end(), declared); m != std::sregex_iterator(); ++m) {
        opencl_kernels.insert((*m)[1].str());
    }
    EXPECT_FALSE(opencl_kernels.empty());
    std::set<std::string> cuda_kernels;
    for (const auto& [name, entry] : entries) {
        cuda_kernels.insert(name);
    }
    EXPECT_EQ(cuda_kernels, opencl_kernels);
#endif
    for (const auto& [name, entry] : entries) {
        EXPECT_EQ(entry.max_threads, std::to_string(VLGR_CUDA_MAX_BLOCK_THREADS)) << name;
    }
}

// The device's view of the arguments: an image is the 56-byte record, an int 4 bytes, as the
// encoder binds them.
TEST(CudaLibrary, ImageParametersAreTheRecordOnTheDevice)
{
    const auto entries = ptx_entries(read_text(VELGRANE_CUDA_PTX));
    const std::size_t record = sizeof(VLGR_TextureRecord);
    ASSERT_TRUE(entries.contains("kernel_velgrane_pass"));
    ASSERT_TRUE(entries.contains("kernel_crop"));
    EXPECT_EQ(entries.at("kernel_velgrane_pass").parameter_sizes, (std::vector<std::size_t>{record, record}));
    EXPECT_EQ(entries.at("kernel_crop").parameter_sizes, (std::vector<std::size_t>{record, record, 4, 4}));
}

TEST(CudaProgramFlags, TheHybridGraphicsFlagIsExported)
{
    const auto* flag = static_cast<const int*>(dlsym(RTLD_DEFAULT, "NvOptimusEnablementCuda"));
    ASSERT_NE(flag, nullptr) << "not in the dynamic symbol table";
    EXPECT_EQ(*flag, 1);
}

} // namespace
} // namespace velgrane::cuda
