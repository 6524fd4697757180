// Large blocks of a host-memory device stay out of the heap once the device cache exists.

#include "gpu/device_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <malloc.h>

namespace velgrane {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool glibc_allocates = false;
#else
constexpr bool glibc_allocates = true;
#endif

// Called through volatile pointers, so the compiler cannot fold the pairs away.
void* (*volatile allocate)(std::size_t) = std::malloc;
void (*volatile release)(void*) = std::free;

// glibc alone would raise its mmap threshold to the 4 MiB block freed first, and the 2 MiB block
// after it would come from the heap, where the holes that frames leave stay resident.
TEST(HostHeap, BlocksOfAMegabyteOrMoreHaveTheirOwnMappingAfterOthersWereFreed)
{
    if (!glibc_allocates) {
        GTEST_SKIP() << "a sanitizer's allocator stands in for glibc's";
    }
    gpu_device_cache::instance();
    void* first = allocate(std::size_t{4} << 20);
    ASSERT_NE(first, nullptr);
    release(first);

    const std::size_t mapped_before = mallinfo2().hblks;
    void* second = allocate(std::size_t{2} << 20);
    ASSERT_NE(second, nullptr);
    const std::size_t mapped_with = mallinfo2().hblks;
    release(second);
    EXPECT_EQ(mapped_with, mapped_before + 1);
}

} // namespace
} // namespace velgrane
