/*
 * Uploads host bytes or device memory into OpenCL textures on the test queue, then checks the
 * bytes, errors and creation flags that come back. A descriptor from desc_of fixes the length of
 * the payload host_data makes, and contents or copy_to_device brings the uploaded bytes back for
 * an exact comparison. Refused creation arrives as texture::memory_exception, while read-back and
 * copy return an Error that tests false on success. The flags test changes the shared switch
 * opencl::use_host_memory and turns it off again after each creation.
 */
#include "gpu/memory_holder.h"
#include "gpu/texture_holder.h"
#include "src/platforms/opencl/cl_api.h"
#include "src/platforms/opencl/context.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace velgrane {
namespace {

TextureDesc desc_of(std::uint64_t w, std::uint64_t h, std::uint64_t d, TextureDesc::Type type,
    TextureDesc::PixelFormat format = TextureDesc::rgba32float, std::uint32_t mem_flags = 1)
{
    TextureDesc desc;
    desc.width = w;
    desc.height = h;
    desc.depth = d;
    desc.type = type;
    desc.pixel_format = format;
    desc.mem_flags = mem_flags;
    return desc;
}

// Host data of the descriptor's length whose bytes are valid values of its format.
std::vector<std::uint8_t> host_data(const TextureDesc& desc, std::uint32_t seed)
{
    // The result is dereferenced unchecked, so the descriptor must be one whose length can be
    // computed.
    const std::size_t length = *texture_byte_length(desc);
    const auto values = test::random_pixels(length / 4 + 1, seed);
    std::vector<std::uint8_t> bytes(length);
    if (desc.pixel_format == TextureDesc::rgba16float) {
        for (std::size_t i = 0; i < length / 2; ++i) {
            // A half takes two bytes, so value i lands at byte offset 2 * i.
            const std::uint16_t half = test::float_to_half(values[i]);
            std::memcpy(&bytes[i * 2], &half, 2);
        }
    } else if (desc.pixel_format == TextureDesc::rgba32float) {
        std::memcpy(bytes.data(), values.data(), length);
    } else {
        // Integer channels accept any bit pattern, so one fill byte by byte serves the 8, 16 and
        // 32 bit formats alike. The cast truncates: 0.5 becomes 127.
        for (std::size_t i = 0; i < length; ++i) {
            bytes[i] = static_cast<std::uint8_t>(values[i] * 255.0f);
        }
    }
    return bytes;
}

std::vector<std::uint8_t> contents(const TextureHolder& texture)
{
    // The buffer has exactly the length the texture reports. A failed read is recorded as a
    // non-fatal failure and the buffer is still returned, so the caller's comparison runs as well.
    std::vector<std::uint8_t> bytes(texture.get_length());
    EXPECT_FALSE(texture.get_contents(bytes.data(), bytes.size()));
    return bytes;
}

cl_mem_flags flags_of(const void* memory)
{
    // The status of the query is not looked at. Starting from 0 makes a failed query visible,
    // because no expected value in the flags test is 0.
    cl_mem_flags flags = 0;
    clGetMemObjectInfo(static_cast<cl_mem>(const_cast<void*>(memory)), CL_MEM_FLAGS, sizeof(flags),
        &flags, nullptr);
    return flags;
}

TEST(OpenclTexture, EveryFormatAndDimensionRoundTripsByteForByte)
{
    struct Shape {
        std::uint64_t w, h, d;
        TextureDesc::Type type;
    };
    // The sides 7, 5 and 3 all differ, so swapped dimensions or a wrong row or slice pitch would
    // move bytes. The 3D shape in rgba16float is 105 pixels of 8 bytes, 840 in all.
    for (const auto& shape : {Shape{7, 1, 1, TextureDesc::type_1d}, Shape{7, 5, 1, TextureDesc::type_2d},
             Shape{7, 5, 3, TextureDesc::type_3d}}) {
        for (auto format : {TextureDesc::rgba16float, TextureDesc::rgba32float, TextureDesc::rgba8uint,
                 TextureDesc::rgba16uint, TextureDesc::rgba32uint}) {
            SCOPED_TRACE(testing::Message() << "type " << shape.type << ", format " << format);
            const auto desc = desc_of(shape.w, shape.h, shape.d, shape.type, format);
            const auto data = host_data(desc, format + 10 * shape.type);
            const auto texture = TextureHolder::Make(test::gpu_queue(), desc, data.data());
            EXPECT_EQ(texture->get_length(), data.size());
            EXPECT_EQ(texture->get_desc(), desc);
            EXPECT_EQ(contents(*texture), data);
        }
    }
}

TEST(OpenclTexture, FillsFromABufferOrA2dImageOfTheDevice)
{
    const auto desc = desc_of(6, 4, 1, TextureDesc::type_2d);
    const auto data = host_data(desc, 21);
    std::vector<std::uint8_t> longer = data;
    // The source is longer than the texture needs: 6 * 4 * 16 = 384 bytes of pixels and 64 bytes
    // of 0xab. The fill must stop at the texture's own length and not demand an equal one.
    longer.resize(data.size() + 64, 0xab);
    const auto buffer = MemoryHolder::Make(test::gpu_queue(), longer.data(), longer.size(), 1);
    // The last argument is true where the source is a device memory object; the calls with host
    // pointers leave it out.
    const auto from_buffer = TextureHolder::Make(test::gpu_queue(), desc, buffer->get_memory(), true);
    EXPECT_EQ(contents(*from_buffer), data);

    const auto from_image = TextureHolder::Make(test::gpu_queue(), desc, from_buffer->get_memory(), true);
    EXPECT_EQ(contents(*from_image), data);

    const auto cube = TextureHolder::Make(test::gpu_queue(), desc_of(6, 4, 2, TextureDesc::type_3d));
    try {
        TextureHolder::Make(test::gpu_queue(), desc, cube->get_memory(), true);
        FAIL() << "a 3D image was accepted as a source";
    } catch (const texture::memory_exception& e) {
        // 4338 is the decimal value of CL_MEM_OBJECT_IMAGE3D, the type OpenCL reports for the
        // cube.
        EXPECT_EQ(std::string(e.what()), "Unable to copy image from object buffer type 4338");
    }
}

TEST(OpenclTexture, ReadBackRefusesShortBuffersAndNullTargets)
{
    const auto desc = desc_of(1920, 1080, 1, TextureDesc::type_2d);
    // The payload is a temporary destroyed at the end of this statement, so the later reads depend
    // on Make having copied it.
    const auto texture = TextureHolder::Make(test::gpu_queue(), desc, host_data(desc, 22).data());
    ASSERT_EQ(texture->get_length(), 33177600u);

    // One byte less than 1920 * 1080 * 16 = 33177600, the smallest possible shortage. The 0x5a
    // fill shows below that the refusal comes before a single byte is written.
    std::vector<std::uint8_t> short_buffer(33177599, 0x5a);
    const Error error = texture->get_contents(short_buffer.data(), short_buffer.size());
    EXPECT_EQ(error.value(), 603);
    EXPECT_EQ(error.message(), "Texture length greater then buffer length");
    EXPECT_EQ(std::count(short_buffer.begin(), short_buffer.end(), 0x5a), 33177599);

    std::vector<float> floats;
    // The vector overload sizes its target itself, one float for every four bytes, so an empty
    // vector is valid here.
    EXPECT_FALSE(texture->get_contents(floats));
    EXPECT_EQ(floats.size(), 33177600u / 4);
    std::vector<std::uint8_t> bytes(33177600);
    std::memcpy(bytes.data(), floats.data(), bytes.size());
    EXPECT_EQ(bytes, contents(*texture));

    // A null target shares the code 603 with the short buffer, so only the message tells the two
    // apart.
    const Error null_target = texture->copy_to_device(nullptr);
    EXPECT_EQ(null_target.value(), 603);
    EXPECT_EQ(null_target.message(), "Target buffer is undefined");
}

TEST(OpenclTexture, CopiesIntoADeviceBufferInHostLayout)
{
    const auto desc = desc_of(5, 3, 2, TextureDesc::type_3d, TextureDesc::rgba16uint);
    const auto data = host_data(desc, 23);
    const auto texture = TextureHolder::Make(test::gpu_queue(), desc, data.data());
    // The buffer is created without data at the host length, 5 * 3 * 2 * 8 = 240 bytes. Equality
    // afterwards means that rows and slices were written tightly packed, with no pitch padding.
    const auto buffer = MemoryHolder::Make(test::gpu_queue(), nullptr, data.size(), 1);
    EXPECT_FALSE(texture->copy_to_device(buffer->get_memory()));
    std::vector<std::uint8_t> copied;
    EXPECT_FALSE(buffer->get_contents(copied));
    EXPECT_EQ(copied, data);
}

TEST(OpenclTexture, CreationFlagsFollowTheDescriptorAndTheHostMemorySwitch)
{
    struct Case {
        std::uint32_t mem_flags;
        bool with_data;
        bool host_memory;
        cl_mem_flags expected;
    };
    // The bits 1, 2 and 4 select read-write, write-only and read-only access, and 8 contributes
    // nothing. Host data adds the copy flag and the switch adds the allocation flag. In the last
    // row the allocation flag is set alone, so no default access bit is read back.
    const Case cases[] = {
        {1, false, false, CL_MEM_READ_WRITE},
        {1, true, false, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR},
        {4, true, false, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR},
        {2, false, false, CL_MEM_WRITE_ONLY},
        // No access bit is passed; flags of 0 read back as the default, read and write.
        {8, false, false, CL_MEM_READ_WRITE},
        {1, true, true, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR | CL_MEM_ALLOC_HOST_PTR},
        {8, false, true, CL_MEM_ALLOC_HOST_PTR},
    };
    for (const auto& c : cases) {
        const auto desc = desc_of(4, 4, 1, TextureDesc::type_2d, TextureDesc::rgba32float, c.mem_flags);
        const auto data = host_data(desc, 24);
        // The switch has to be set before Make, which picks the creation flags, and is cleared
        // straight after so that later textures are made without it.
        opencl::use_host_memory = c.host_memory;
        const auto texture = TextureHolder::Make(test::gpu_queue(), desc, c.with_data ? data.data() : nullptr);
        opencl::use_host_memory = false;
        EXPECT_EQ(flags_of(texture->get_memory()), c.expected)
            << "mem_flags " << c.mem_flags << ", data " << c.with_data << ", host memory " << c.host_memory;
    }
}

TEST(OpenclTexture, MakeRefusesDescriptorsItCannotHoldSafely)
{
    // Returns the exception text, or "made" when nothing was thrown. That word contains none of
    // the expected fragments, so an accepted descriptor fails its check.
    auto refused = [](TextureDesc desc) {
        try {
            // Every descriptor comes with the same 4 by 4 payload of 256 bytes, whatever size it
            // claims, so an oversized one has to be refused before its data is read.
            TextureHolder::Make(test::gpu_queue(), desc, host_data(desc_of(4, 4, 1, TextureDesc::type_2d), 1).data());
        } catch (const texture::memory_exception& e) {
            return std::string(e.what());
        }
        return std::string("made");
    };
    TextureDesc three_channels = desc_of(2, 2, 1, TextureDesc::type_2d);
    three_channels.channels = 3;
    EXPECT_NE(refused(three_channels).find("4 channels"), std::string::npos);

    TextureDesc unknown_format = desc_of(4, 4, 1, TextureDesc::type_2d);
    unknown_format.pixel_format = static_cast<TextureDesc::PixelFormat>(9);
    EXPECT_NE(refused(unknown_format).find("Unable to create texture"), std::string::npos);

    TextureDesc unknown_type = desc_of(4, 4, 1, TextureDesc::type_2d);
    unknown_type.type = static_cast<TextureDesc::Type>(3);
    EXPECT_NE(refused(unknown_type).find("Unable to create texture"), std::string::npos);

    // 2^40 * 2^30 is 2^70 pixels, which wraps to 0 in 64 bits. An unchecked product would look
    // like an empty texture instead of one that is too large.
    TextureDesc overflowing = desc_of(std::uint64_t{1} << 40, std::uint64_t{1} << 30, 1, TextureDesc::type_2d);
    EXPECT_NE(refused(overflowing).find("too large"), std::string::npos);

    // rfind from position 0 can only match at the start, so this is a prefix test. The minus sign
    // requires a negative code after the colon.
    EXPECT_EQ(refused(desc_of(0, 4, 1, TextureDesc::type_2d)).rfind("Unable to create texture: -", 0), 0u);
}

} // namespace
} // namespace velgrane
