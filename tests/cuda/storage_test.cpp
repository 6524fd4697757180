/*
 * Checks how a pixel format, a half flag and a texture type decide the way an image is stored, and
 * what follows from that choice. The first table pins the storage record itself; the second hands
 * such a record to storage_byte_length, so a wrong element size shows up in both. The device test
 * fills in a cudaDeviceProp by hand, turns it into a DeviceRef and reads the texture limits back
 * from it. The last test compares the text built for a memory error. The tests share constants but
 * no changing state, so they can run in any order.
 */
#include "gpu/kernels/cuda/texture_record.h"
#include "src/platforms/cuda/context.h"
#include "src/platforms/cuda/texture_storage.h"

#include <gtest/gtest.h>

#include <string>

namespace velgrane::cuda {
namespace {

constexpr auto half = TextureDesc::rgba16float;
constexpr auto f32 = TextureDesc::rgba32float;
constexpr auto u8 = TextureDesc::rgba8uint;
constexpr auto u16 = TextureDesc::rgba16uint;
constexpr auto u32 = TextureDesc::rgba32uint;
constexpr auto t1 = TextureDesc::type_1d;
constexpr auto t2 = TextureDesc::type_2d;
constexpr auto t3 = TextureDesc::type_3d;
// A type value beside the three above. The tests expect it to fall back: two dimensions and float
// storage for a half image, and a size limit of 1 in each direction.
constexpr auto t4 = static_cast<TextureDesc::Type>(3);

TEST(CudaTextureStorage, EveryFormatDimensionAndHalfFlagHasItsStorage)
{
    struct Case {
        TextureDesc::PixelFormat format;
        bool half_device;
        TextureDesc::Type type;
        TextureStorage expected; // dimensions, texel, half variant, element size, hardware filter
    };
    // A texel has four channels, so it takes 4 x 2 = 8 bytes as half and 4 x 4 = 16 as float. Half
    // storage needs all three conditions at once: the half format, the half flag, and a 2D or 3D
    // type. With one of them missing, the same format is stored as float. The last row passes a
    // format value beside the five named ones and expects a value-initialised record.
    const Case cases[] = {
        {half, true, t3, {3, VLGR_STORAGE_HALF, true, 8, false}},
        {half, true, t2, {2, VLGR_STORAGE_HALF, true, 8, false}},
        {half, true, t4, {2, VLGR_STORAGE_FLOAT, false, 16, true}},
        {half, true, t1, {1, VLGR_STORAGE_FLOAT, false, 16, false}},
        {half, false, t3, {3, VLGR_STORAGE_FLOAT, false, 16, true}},
        {half, false, t2, {2, VLGR_STORAGE_FLOAT, false, 16, true}},
        {half, false, t1, {1, VLGR_STORAGE_FLOAT, false, 16, false}},
        {f32, true, t3, {3, VLGR_STORAGE_FLOAT, false, 16, true}},
        {f32, false, t2, {2, VLGR_STORAGE_FLOAT, false, 16, true}},
        {f32, true, t1, {1, VLGR_STORAGE_FLOAT, false, 16, false}},
        // The texture unit filters no integer texels: they are point-sampled in every dimension.
        {u8, true, t3, {3, VLGR_STORAGE_UCHAR, false, 4, false}},
        {u8, false, t2, {2, VLGR_STORAGE_UCHAR, false, 4, false}},
        {u8, true, t1, {1, VLGR_STORAGE_UCHAR, false, 4, false}},
        {u16, true, t2, {2, VLGR_STORAGE_USHORT, false, 8, false}},
        {u16, false, t3, {3, VLGR_STORAGE_USHORT, false, 8, false}},
        {u32, true, t2, {2, VLGR_STORAGE_UINT, false, 16, false}},
        {u32, true, t1, {1, VLGR_STORAGE_UINT, false, 16, false}},
        {static_cast<TextureDesc::PixelFormat>(5), true, t2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + " half " + std::to_string(c.half_device) + " type "
            + std::to_string(c.type));
        EXPECT_EQ(texture_storage(c.format, c.half_device, c.type), c.expected);
    }
}

TEST(CudaTextureStorage, TheByteLengthCountsTheStoredTexel)
{
    struct Case {
        TextureDesc desc;
        bool half_device;
        std::size_t length;
    };
    // The first two rows differ only in the half flag: 1920 x 1080 texels take 16588800 bytes at 8
    // each and 33177600 at 16. The 1D row has the flag set and still counts 16 bytes a texel, 65 x
    // 16 = 1040, because a 1D half image is stored as float.
    const Case cases[] = {
        {{1920, 1080, 1, 4, half, t2}, true, 1920u * 1080u * 8u},
        {{1920, 1080, 1, 4, half, t2}, false, 1920u * 1080u * 16u},
        {{256, 256, 1, 4, u8, t2}, true, 262144},
        {{33, 33, 33, 4, f32, t3}, true, 33u * 33u * 33u * 16u},
        {{65, 1, 1, 4, half, t1}, true, 65u * 16u},
        {{64, 36, 1, 4, u16, t2}, true, 64u * 36u * 8u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.desc.width) + "x" + std::to_string(c.desc.height));
        EXPECT_EQ(storage_byte_length(c.desc, texture_storage(c.desc.pixel_format, c.half_device, c.desc.type)),
            c.length);
    }
}

cudaDeviceProp properties(int major, int blocks_per_multiprocessor)
{
    // Value initialisation zeroes the many fields that are not set below, so the record does not
    // depend on what was on the stack.
    cudaDeviceProp p{};
    p.major = major;
    p.minor = 5;
    p.maxThreadsPerBlock = 1024;
    p.maxThreadsDim[0] = 1024;
    p.maxThreadsDim[1] = 1024;
    p.maxThreadsDim[2] = 64;
    p.maxTexture1D = 131072;
    p.maxTexture2D[0] = 131072;
    p.maxTexture2D[1] = 65536;
    p.maxTexture3D[0] = 16384;
    p.maxTexture3D[1] = 16384;
    p.maxTexture3D[2] = 8192;
    p.maxBlocksPerMultiProcessor = blocks_per_multiprocessor;
    return p;
}

TEST(CudaDeviceRecord, TheQueueRecordComesFromTheDeviceProperties)
{
    const DeviceRef modern = make_device_ref(properties(7, 16), nullptr, 3);
    EXPECT_TRUE(modern.half);
    EXPECT_EQ(modern.device_id, 3);
    EXPECT_EQ(modern.max_threads_per_block, 1024u);
    // The extra parentheses keep the commas of the braced list from being read as further macro
    // arguments.
    EXPECT_EQ(modern.max_threads_dim, (std::array<std::int32_t, 3>{1024, 1024, 64}));
    EXPECT_EQ(modern.block_edge, 16u);
    // Compute capability 3.5 has no native half images; the flag starts above major 4.
    EXPECT_FALSE(make_device_ref(properties(3, 16), nullptr, 0).half);
    // The helper fixes minor at 5, so 4.5 and 5.5 stand on either side of the limit: a comparison
    // that let major 4 through would fail here.
    EXPECT_FALSE(make_device_ref(properties(4, 16), nullptr, 0).half);
    EXPECT_TRUE(make_device_ref(properties(5, 32), nullptr, 0).half);

    // Dimensions that a type does not have are reported as 1, so the three numbers can be compared
    // with an image's width, height and depth alike.
    EXPECT_EQ(max_texture_size(modern, t1), (Extent{131072, 1, 1}));
    EXPECT_EQ(max_texture_size(modern, t2), (Extent{131072, 65536, 1}));
    EXPECT_EQ(max_texture_size(modern, t3), (Extent{16384, 16384, 8192}));
    EXPECT_EQ(max_texture_size(modern, t4), (Extent{1, 1, 1}));
}

TEST(CudaMemoryReport, NamesTheErrorTheDeviceAndItsMemoryInMegabytes)
{
    // Sizes are given in units of 2^20 bytes and the fraction is dropped: 3 x 2^30 is 3072 MB and
    // 5 x 2^19 is 2.5 MB, so 3074.5 prints as 3074.
    EXPECT_EQ(memory_report("cudaErrorMemoryAllocation", "Device A", 8ull << 30, (3ull << 30) + (5ull << 19)),
        "GPU runtime error: cudaErrorMemoryAllocation. \r\nDevice A has total dedicated memory 8192 MB and 3074 MB is "
        "free. \r\nPlease lower Project resolution, turn on Proxy Mode or upgrade your hardware");
    // Sizes past 32 bits of megabytes are printed whole.
    const std::string huge = memory_report("e", "D", std::size_t{1} << 53, 0);
    // 2^53 bytes over 2^20 is 2^33 = 8589934592, one bit more than a 32-bit number can hold.
    EXPECT_NE(huge.find("total dedicated memory 8589934592 MB and 0 MB is free"), std::string::npos) << huge;
    // A long message is cut to the message builder's 1023 characters.
    EXPECT_EQ(memory_report(std::string(2000, 'x'), "D", 0, 0).size(), 1023u);
}

} // namespace
} // namespace velgrane::cuda
