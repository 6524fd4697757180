// The records the encoder packs for kernels that read them as structs: the stream space's
// 236 bytes, and the 32-bit extent and launch geometry.

#include "gpu/command_encoder.h"
#include "state/stream_space.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

namespace velgrane {
namespace {

// Keeps what reaches the bytes setter.
class RecordingEncoder : public CommandEncoder {
public:
    // A fixed maximum makes the launch geometry below predictable: 256 gives blocks of 16 x 16.
    std::uint64_t get_block_max_size() const override { return 256; }
    using CommandEncoder::set;
    // The bytes are copied because the caller's record may be a temporary that is gone once set
    // returns. A second call with the same index replaces the first.
    void set(const void* bytes, std::size_t length, int index) override
    {
        const auto* first = static_cast<const std::uint8_t*>(bytes);
        bound[index] = std::vector<std::uint8_t>(first, first + length);
    }
    // Buffers and textures are dropped, so bound holds nothing but arguments passed as bytes.
    void set(const std::shared_ptr<MemoryHolder>&, int) override {}
    void set(const std::shared_ptr<TextureHolder>&, int) override {}

    std::map<int, std::vector<std::uint8_t>> bound;
};

// Copies the value out, since offsets such as 6 and 134 are not multiples of 4 and a cast pointer
// would be misaligned. There is no range check: offset + sizeof(T) must stay within bytes, which
// is why the tests assert the record's size first or use known offsets.
template <typename T>
T read_at(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Gives neighbouring fields different values where it can, so that a swapped or shifted field
// shows: the forward matrix counts up from 1, the inverse down from -1, and the two LUTs differ in
// flag, size and channels.
StreamSpace distinct_space()
{
    StreamSpace space;
    space.type = StreamSpaceType::Camera;
    space.expandable = true;
    space.transform_func.is_identity = false;
    for (int i = 0; i < 16; ++i) {
        space.transform_func.cs_forward_matrix(i) = 1.0f + float(i);
        space.transform_func.cs_inverse_matrix(i) = -1.0f - float(i);
    }
    space.transform_func.cs_params.gamma = {1u, 2.2f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    space.transform_func.cs_params.log = {1u, 10.0f, 0.25f, 0.5f, 1.5f, 2.5f, 0.01f, 0.02f, 3.0f, 4.0f, 3.3219f};
    space.transform_lut.is_identity = false;
    space.transform_lut.forward = {true, 65, 4, nullptr};
    space.transform_lut.inverse = {false, 33, 3, nullptr};
    space.id = "an id that is not in the record";
    return space;
}

TEST(StreamSpaceRecord, SlotFourPacksTheFieldsAtTheirOffsets)
{
    const StreamSpace space = distinct_space();
    RecordingEncoder encoder;
    encoder.set(space, 4);
    ASSERT_TRUE(encoder.bound.contains(4));
    const auto& bytes = encoder.bound[4];
    ASSERT_EQ(bytes.size(), 236u);

    EXPECT_EQ(read_at<std::int32_t>(bytes, 0), 30);
    // These two flags take one byte each and the matrices follow at once, at offset 6 and, 64
    // bytes on, at 70.
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[5], 0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(read_at<float>(bytes, 6 + 4 * i), 1.0f + float(i)) << "forward " << i;
        EXPECT_EQ(read_at<float>(bytes, 70 + 4 * i), -1.0f - float(i)) << "inverse " << i;
    }
    // The gamma record has 7 fields of 4 bytes, 134 to 161, and the log record 11, 162 to 205.
    EXPECT_EQ(read_at<std::uint32_t>(bytes, 134), 1u);
    EXPECT_EQ(read_at<float>(bytes, 138), 2.2f);
    EXPECT_EQ(read_at<float>(bytes, 158), 0.5f);  // gamma_side_break, the gamma record's last
    EXPECT_EQ(read_at<std::uint32_t>(bytes, 162), 1u);
    EXPECT_EQ(read_at<float>(bytes, 166), 10.0f);
    EXPECT_EQ(read_at<float>(bytes, 202), 3.3219f);  // log2_base, the log record's last
    // Two zero bytes of padding bring the LUT part to 208, a multiple of 4.
    EXPECT_EQ(bytes[206], 0);
    EXPECT_EQ(bytes[207], 0);
    // From here flags are widened to 32 bits. The identity flag is followed by flag, size and
    // channels of the forward and then the inverse LUT, so the record ends at 208 + 7 * 4 = 236.
    EXPECT_EQ(read_at<std::uint32_t>(bytes, 208), 0u);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, 212), 1u);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, 216), 65u);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, 220), 4u);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, 224), 0u);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, 228), 33u);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, 232), 3u);
}

TEST(StreamSpaceRecord, TheDefaultSpaceIsAnIdentityWithBothCurvesOff)
{
    const auto record = stream_space_record(StreamSpace{});
    const std::vector<std::uint8_t> bytes(record.begin(), record.end());
    EXPECT_EQ(read_at<std::int32_t>(bytes, 0), 0);
    EXPECT_EQ(bytes[5], 1);
    EXPECT_EQ(read_at<float>(bytes, 6), 1.0f);
    EXPECT_EQ(read_at<float>(bytes, 6 + 4), 0.0f);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, 134), 0u);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, 162), 0u);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, 208), 1u);
    // The forward LUT of a default space has size 1, not 0.
    EXPECT_EQ(read_at<std::uint32_t>(bytes, 216), 1u);
}

TEST(KernelLaunchRecords, CarryTheExtentAndGeometryInThirtyTwoBits)
{
    const VLGR_Size size = kernel_size({1920, 1080, 1});
    EXPECT_EQ(size.width, 1920u);
    EXPECT_EQ(size.height, 1080u);
    EXPECT_EQ(size.depth, 1u);

    RecordingEncoder encoder;
    const VLGR_ComputeSize geometry = kernel_compute_size(encoder.get_compute_size(1920, 1080, 1));
    std::vector<std::uint8_t> bytes(sizeof(geometry));
    std::memcpy(bytes.data(), &geometry, sizeof(geometry));
    ASSERT_EQ(bytes.size(), 28u);
    // Seven fields of 32 bits: the grid, the block, then the block count, 120 * 68 = 8160. The
    // grid's height is the rounded 1088, while kernel_size above carries the true 1080.
    const std::uint32_t expected[] = {1920, 1088, 1, 16, 16, 1, 120 * 68};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(read_at<std::uint32_t>(bytes, 4 * i), expected[i]) << "field " << i;
    }

    // 2^32 is the first width that 32 bits cannot hold. Cut down it would become 0, so the
    // conversion has to throw.
    EXPECT_THROW(kernel_size({std::uint64_t{1} << 32, 1, 1}), std::runtime_error);
}

} // namespace
} // namespace velgrane
