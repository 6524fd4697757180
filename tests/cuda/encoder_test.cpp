#include "gpu/kernels/cuda/texture.h"
#include "gpu/memory_holder.h"
#include "gpu/texture_holder.h"
#include "src/platforms/cuda/command_encoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace velgrane::cuda {
namespace {

// The null queue suffices because these tests only bind and inspect. The pair is the device's
// maximum of threads per block, then the block edge used for the grid.
CommandEncoder make_encoder() { return CommandEncoder(nullptr, {1024, 16}); }

// The bytes the launch would copy for an index.
std::vector<unsigned char> bytes_at(const CommandEncoder& encoder, int index)
{
    // at() makes an index beyond the bound arguments throw instead of reading past the arrays.
    const auto i = static_cast<std::size_t>(index);
    const auto* p = static_cast<const unsigned char*>(encoder.arguments().at(i));
    return {p, p + encoder.argument_sizes().at(i)};
}

// Joins the raw bytes of the values in order, without padding. The type of each value sets its
// size: packed(1u) is 4 bytes, packed('c') is 1.
template <typename... Values>
std::vector<unsigned char> packed(Values... values)
{
    std::vector<unsigned char> out;
    (
        [&] {
            const auto* p = reinterpret_cast<const unsigned char*>(&values);
            out.insert(out.end(), p, p + sizeof(values));
        }(),
        ...);
    return out;
}

TEST(CudaEncoder, ValuesReachTheKernelInTheDeviceTypes)
{
    auto encoder = make_encoder();
    const math::float3 f3{1.5f, -2.0f, 3.25f};
    math::bool3 truth{1, 0, 1};
    // A nonzero element such as 7 must arrive as 1, not as its own value.
    math::bool4 truth4{0, 7, 0, 1};
    math::int3 i3{-1, 2, -3};
    math::uint2 u2{5, 6};
    const math::float4 f4{1.0f, 2.0f, 3.0f, 4.0f};
    const math::float2 f2{0.5f, 0.25f};

    int index = 0;
    struct Expected {
        int index;
        std::vector<unsigned char> bytes;
    };
    std::vector<Expected> expected;
    // The value is a parameter of this lambda and is gone once it returns, yet the bytes are
    // compared only after the last bind. The encoder must therefore hold its own copy, and later
    // binds must not disturb earlier ones. The index moves on only after both the encoder and the
    // expectation have used it.
    auto bind = [&](auto value, std::vector<unsigned char> bytes) {
        encoder.set(value, index);
        expected.push_back({index++, std::move(bytes)});
    };
    // Flags are uint on the device: 4 bytes, 0 or 1.
    bind(true, packed(1u));
    bind(false, packed(0u));
    bind(f3, packed(1.5f, -2.0f, 3.25f));
    bind(truth, packed(1u, 0u, 1u));
    bind(truth4, packed(0u, 1u, 0u, 1u));
    bind(i3, packed(-1, 2, -3));
    bind(u2, packed(5u, 6u));
    bind(f4, packed(1.0f, 2.0f, 3.0f, 4.0f));
    bind(f2, packed(0.5f, 0.25f));
    bind(0.75f, packed(0.75f));
    bind(std::int32_t{-9}, packed(-9));
    bind(std::uint32_t{9}, packed(9u));
    // Unlike flags, which widen to 4 bytes, the narrow integers keep their own size: 2 bytes here,
    // 1 for the next two.
    bind(std::uint16_t{0x1234}, packed(std::uint16_t{0x1234}));
    bind(std::int8_t{-2}, packed(std::int8_t{-2}));
    bind('c', packed('c'));
    for (const auto& e : expected) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(bytes_at(encoder, e.index), e.bytes);
    }
}

TEST(CudaEncoder, MatricesAreSixteenFloatsInStorageOrderWithTheRestZero)
{
    math::float3x3 m3;
    math::float2x2 m2;
    math::float4x4 m4;
    // The first index runs fastest, in step with the storage order: i = 5 writes 6 to m3(2, 1),
    // which must come out as the sixth float.
    for (unsigned i = 0; i < 9; ++i) {
        m3(i % 3, i / 3) = static_cast<float>(i + 1);
    }
    for (unsigned i = 0; i < 4; ++i) {
        m2(i % 2, i / 2) = static_cast<float>(10 + i);
    }
    for (unsigned i = 0; i < 16; ++i) {
        m4(i % 4, i / 4) = static_cast<float>(100 + i);
    }
    auto encoder = make_encoder();
    encoder.set(m3, 0);
    encoder.set(m2, 1);
    encoder.set(m4, 2);
    // The elements left out of the list are zero. The 9 values stay contiguous, with 7 zeros after
    // them, and are not spread out to columns of four.
    std::array<float, 16> want3{1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::array<float, 16> want2{10, 11, 12, 13};
    std::array<float, 16> want4{};
    for (unsigned i = 0; i < 16; ++i) {
        want4[i] = static_cast<float>(100 + i);
    }
    EXPECT_EQ(bytes_at(encoder, 0), packed(want3));
    EXPECT_EQ(bytes_at(encoder, 1), packed(want2));
    EXPECT_EQ(bytes_at(encoder, 2), packed(want4));
}

TEST(CudaEncoder, IndicesGrowTheArgumentArrayAndRebindingReplaces)
{
    auto encoder = make_encoder();
    // Binding index 5 first makes 6 slots, with 0 to 4 null until they are bound. Index 2 then
    // fits into the existing array, so the size stays 6.
    encoder.set(std::int32_t{1}, 5);
    ASSERT_EQ(encoder.arguments().size(), 6u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(encoder.arguments()[static_cast<std::size_t>(i)], nullptr) << i;
    }
    encoder.set(std::int32_t{2}, 2);
    EXPECT_EQ(encoder.arguments().size(), 6u);
    encoder.set(std::int32_t{3}, 2);
    EXPECT_EQ(bytes_at(encoder, 2), packed(3));
    EXPECT_EQ(bytes_at(encoder, 5), packed(1));
    EXPECT_THROW(encoder.set(std::int32_t{4}, -1), std::runtime_error);
}

TEST(CudaEncoder, BytesAreCopiedWhenBound)
{
    auto encoder = make_encoder();
    unsigned char record[28];
    for (unsigned i = 0; i < sizeof(record); ++i) {
        record[i] = static_cast<unsigned char>(i * 3);
    }
    const std::vector<unsigned char> before(record, record + sizeof(record));
    // The cast to const void* picks the overload for raw bytes, which takes the size before the
    // index. Overwriting the record afterwards shows that the copy was made at this call.
    encoder.set(static_cast<const void*>(record), sizeof(record), 0);
    std::memset(record, 0xff, sizeof(record));
    EXPECT_EQ(bytes_at(encoder, 0), before);
}

// Stand-ins for a backend's buffer and image that need no device.
class HostBuffer final : public MemoryHolder {
public:
    std::size_t get_length() const override { return 16; }
    void* get_memory() override { return memory_; }
    const void* get_memory() const override { return memory_; }
    // A launch takes the address of each argument's value, and here the value is itself the device
    // pointer. So this returns the address of memory_, not memory_, and null when there is no
    // memory to bind.
    void* get_pointer() override { return memory_ ? &memory_ : nullptr; }
    const void* get_pointer() const override { return memory_ ? &memory_ : nullptr; }
    Error get_contents(void*, std::size_t) const override { return Error(); }
    // An arbitrary address that the tests compare as a number; no memory stands behind it.
    void* memory_ = reinterpret_cast<void*>(0x1000);
};

class HostImage final : public nvcc::texture {
public:
    // The record is filled by hand to agree with the types reported below: four half-float
    // channels of 2 bytes give an element size of 8.
    HostImage()
    {
        record_.width = 64;
        record_.height = 36;
        record_.depth = 1;
        record_.element_size = 8;
        record_.storage = VLGR_STORAGE_HALF;
    }
    TextureDesc::Type get_type() const override { return TextureDesc::type_2d; }
    TextureDesc::PixelFormat get_pixel_format() const override { return TextureDesc::rgba16float; }
};

class HostTexture final : public TextureHolder {
public:
    HostTexture() : TextureHolder(TextureDesc{64, 36}) {}
    const void* get_command_queue() const override { return nullptr; }
    // The image object is what this holder calls its memory. It is a member of the texture, so a
    // pointer to its record is valid only as long as the texture lives.
    void* get_memory() override { return &image_; }
    const void* get_memory() const override { return &image_; }
    Error get_contents(void*, std::size_t) const override { return Error(); }
    Error copy_to_device(void*) const override { return Error(); }
    HostImage image_;
};

TEST(CudaEncoder, ImagesPassTheirRecordAndBuffersTheirDevicePointerAndBothAreKeptAlive)
{
    auto encoder = make_encoder();
    auto texture = std::make_shared<HostTexture>();
    auto buffer = std::make_shared<HostBuffer>();
    // Weak pointers observe the objects without prolonging their lives. Once the local owners are
    // reset below, only the encoder's references can keep these from expiring.
    const std::weak_ptr<HostTexture> texture_alive = texture;
    const std::weak_ptr<HostBuffer> buffer_alive = buffer;
    encoder.set(std::shared_ptr<TextureHolder>(texture), 0);
    encoder.set(std::shared_ptr<MemoryHolder>(buffer), 1);
    // The argument is the record inside the image, not a copy of it. That is why the encoder must
    // hold on to the texture after the caller lets go.
    EXPECT_EQ(encoder.arguments()[0], &texture->image_.record());
    EXPECT_EQ(encoder.argument_sizes()[0], sizeof(VLGR_TextureRecord));
    EXPECT_EQ(encoder.arguments()[1], buffer->get_pointer());
    EXPECT_EQ(bytes_at(encoder, 1), packed(reinterpret_cast<void*>(0x1000)));

    texture.reset();
    buffer.reset();
    EXPECT_FALSE(texture_alive.expired());
    EXPECT_FALSE(buffer_alive.expired());
}

TEST(CudaEncoder, EmptyImagesAndBuffersBindNothing)
{
    auto encoder = make_encoder();
    encoder.set(std::shared_ptr<TextureHolder>(), 0);
    encoder.set(std::shared_ptr<MemoryHolder>(), 1);
    auto no_memory = std::make_shared<HostBuffer>();
    // Here the holder exists but has no memory, so get_pointer() returns null. It has to be
    // treated like an empty holder: no slot is made, and check_arguments reports such an index as
    // not set.
    no_memory->memory_ = nullptr;
    encoder.set(std::shared_ptr<MemoryHolder>(no_memory), 2);
    EXPECT_TRUE(encoder.arguments().empty());
}

TEST(CudaArguments, ALaunchNeedsEveryParameterBoundWithItsSize)
{
    // Only the addresses of these matter, as non-null entries. The check goes by the listed sizes,
    // so &a can stand for a 56-byte argument.
    int a = 0;
    int b = 0;
    struct Case {
        const char* name;
        std::vector<void*> arguments;
        std::vector<std::size_t> sizes;
        // Without the kernel's parameter sizes neither the sizes nor the count can be compared,
        // and only gaps are refused: sizes 4 and 1 pass in that case.
        std::optional<std::vector<std::size_t>> parameters;
        const char* error; // null: the launch may go ahead
    };
    const Case cases[] = {
        {"all bound", {&a, &b}, {56, 4}, std::vector<std::size_t>{56, 4}, nullptr},
        {"gap", {&a, nullptr, &b}, {4, 0, 4}, std::vector<std::size_t>{4, 4, 4},
            "Unable to launch kernel: kernel_x argument at index: 1 is not set"},
        {"last left out", {&a, &b}, {4, 4}, std::vector<std::size_t>{4, 4, 4},
            "Unable to launch kernel: kernel_x argument at index: 2 is not set"},
        {"nothing bound", {}, {}, std::vector<std::size_t>{4},
            "Unable to launch kernel: kernel_x argument at index: 0 is not set"},
        {"flag of one byte", {&a}, {1}, std::vector<std::size_t>{4},
            "Unable to launch kernel: kernel_x argument at index: 0 has 1 bytes, the kernel takes 4"},
        {"one too many", {&a, &b}, {4, 4}, std::vector<std::size_t>{4},
            "Unable to launch kernel: kernel_x takes 1 arguments, bound at index: 1"},
        {"unknown parameters, all bound", {&a, &b}, {4, 1}, std::nullopt, nullptr},
        {"unknown parameters, gap", {nullptr, &b}, {0, 4}, std::nullopt,
            "Unable to launch kernel: kernel_x argument at index: 0 is not set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.error) {
            EXPECT_NO_THROW(check_arguments(c.arguments, c.sizes, c.parameters, "kernel_x"));
            continue;
        }
        try {
            check_arguments(c.arguments, c.sizes, c.parameters, "kernel_x");
            // A non-fatal failure lets the remaining cases run.
            ADD_FAILURE() << "launch allowed";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST(CudaLaunchRule, SquareBlocksOfTheResidentBlockCountAndAGridInBlocks)
{
    struct Case {
        std::uint32_t edge;
        CommandEncoder::Size extent;
        CommandEncoder::ComputeSize expected;
    };
    // The expected values are the grid, the block and the number of blocks in one layer. For edge
    // 16, 1920 / 16 = 120 and 1080 / 16 = 67.5 rounds up to 68, so 120 * 68 = 8160. The count
    // leaves out the depth: a grid of 3 x 3 x 33 gives 9.
    const Case cases[] = {
        {16, {1920, 1080, 1}, {{120, 68, 1}, {16, 16, 1}, 8160}},
        {32, {1920, 1080, 1}, {{60, 34, 1}, {32, 32, 1}, 2040}},
        {24, {1920, 1080, 1}, {{80, 45, 1}, {24, 24, 1}, 3600}},
        // The depth stays in the grid; blocks are one deep.
        {16, {33, 33, 33}, {{3, 3, 33}, {16, 16, 1}, 9}},
        {32, {33, 33, 33}, {{2, 2, 33}, {32, 32, 1}, 4}},
        {16, {64, 36, 1}, {{4, 3, 1}, {16, 16, 1}, 12}},
        {16, {1, 1, 1}, {{1, 1, 1}, {16, 16, 1}, 1}},
        {16, {4096, 1, 1}, {{256, 1, 1}, {16, 16, 1}, 256}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.edge) + " " + std::to_string(c.extent.width) + "x"
            + std::to_string(c.extent.height) + "x" + std::to_string(c.extent.depth));
        EXPECT_EQ(compute_size_cuda_rule(c.edge, c.extent.width, c.extent.height, c.extent.depth), c.expected);
        // The encoder must give the same result as the free function for its own edge; the maximum
        // of 1024 stays fixed while the edge varies.
        const CommandEncoder encoder(nullptr, {1024, c.edge});
        EXPECT_EQ(encoder.get_compute_size(c.extent), c.expected);
    }
}

TEST(CudaLaunchRule, BlocksTheKernelsWereNotBuiltForAreRefused)
{
    // No edge (unread device properties), blocks above the launch bounds, and grids that
    // overflow.
    EXPECT_THROW(compute_size_cuda_rule(0, 64, 36, 1), std::runtime_error);
    // 32 * 32 = 1024 threads are still accepted, while 33 * 33 = 1089 exceed the bound. An edge of
    // 1 in the last case leaves the huge extents undivided, so their product overflows.
    EXPECT_NO_THROW(compute_size_cuda_rule(32, 64, 36, 1));
    EXPECT_THROW(compute_size_cuda_rule(33, 64, 36, 1), std::runtime_error);
    EXPECT_THROW(compute_size_cuda_rule(1, ~0ull, ~0ull, 1), std::runtime_error);
}

TEST(CudaEncoder, TheBlockMaximumIsTheDevicesThreadsPerBlock)
{
    // 768 differs from 16 * 16 = 256, so the result can only come from the device's limit and not
    // from the block edge.
    const CommandEncoder encoder(nullptr, {768, 16});
    EXPECT_EQ(encoder.get_block_max_size(), 768u);
}

} // namespace
} // namespace velgrane::cuda
