// The bounded per-queue texture pool on the test device.

#include "gpu/device_cache.h"
#include "gpu/gaussian_blur.h"
#include "gpu/memory_holder.h"
#include "gpu/texture_holder.h"
#include "gpu/texture_pool.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velgrane {
namespace {

TextureDesc half_desc(std::uint64_t width, std::uint64_t height)
{
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.pixel_format = TextureDesc::rgba16float;
    desc.mem_flags = 8;
    return desc;
}

constexpr std::size_t bytes_of(std::uint64_t width, std::uint64_t height) { return width * height * 8; }

TEST(TexturePool, ReturnedTextureIsLentAgainForTheSameDescriptorOnly)
{
    const void* queue = test::gpu_queue();
    TexturePool pool;
    const TextureHolder* first = nullptr;
    {
        auto texture = pool.acquire(queue, half_desc(32, 16));
        first = texture.get();
        EXPECT_EQ(texture->get_width(), 32u);
        EXPECT_EQ(texture->get_height(), 16u);
        EXPECT_EQ(texture->get_pixel_format(), TextureDesc::rgba16float);
        EXPECT_EQ(pool.usage(queue).lent_bytes, bytes_of(32, 16));
        EXPECT_EQ(pool.usage(queue).idle_bytes, 0u);
    }
    EXPECT_EQ(pool.usage(queue).lent_textures, 0u);
    EXPECT_EQ(pool.usage(queue).idle_bytes, bytes_of(32, 16));

    TextureDesc labelled = half_desc(32, 16);
    labelled.label = "grain";
    auto again = pool.acquire(queue, labelled);
    EXPECT_EQ(again.get(), first);
    auto other = pool.acquire(queue, half_desc(16, 32));
    EXPECT_NE(other.get(), first);
    TextureDesc wider = half_desc(32, 16);
    wider.pixel_format = TextureDesc::rgba32float;
    auto other_format = pool.acquire(queue, wider);
    EXPECT_NE(other_format.get(), first);

    const TexturePool::Usage usage = pool.usage(queue);
    EXPECT_EQ(usage.reused, 1u);
    EXPECT_EQ(usage.made, 3u);
    EXPECT_EQ(usage.lent_textures, 3u);
    EXPECT_EQ(usage.lent_bytes, 2 * bytes_of(32, 16) + 2 * bytes_of(32, 16));
}

// A buffer and a texture of the same byte length never stand in for each other.
TEST(TexturePool, ReturnedBufferIsLentAgainForTheSameLengthOnly)
{
    const void* queue = test::gpu_queue();
    TexturePool pool;
    const std::size_t length = bytes_of(32, 16);
    const MemoryHolder* first = nullptr;
    {
        auto buffer = pool.acquire_buffer(queue, length);
        first = buffer.get();
        EXPECT_EQ(buffer->get_length(), length);
        EXPECT_EQ(pool.usage(queue).lent_buffers, 1u);
        EXPECT_EQ(pool.usage(queue).lent_textures, 0u);
        EXPECT_EQ(pool.usage(queue).lent_bytes, length);
    }
    EXPECT_EQ(pool.usage(queue).lent_buffers, 0u);
    EXPECT_EQ(pool.usage(queue).idle_buffers, 1u);
    EXPECT_EQ(pool.usage(queue).idle_bytes, length);

    auto texture = pool.acquire(queue, half_desc(32, 16));
    EXPECT_EQ(pool.usage(queue).idle_buffers, 1u);
    auto longer = pool.acquire_buffer(queue, 2 * length);
    EXPECT_NE(longer.get(), first);
    auto again = pool.acquire_buffer(queue, length);
    EXPECT_EQ(again.get(), first);
    texture.reset();
    auto buffer_of_texture_length = pool.acquire_buffer(queue, length);
    EXPECT_NE(buffer_of_texture_length.get(), first);
    EXPECT_EQ(pool.usage(queue).idle_textures, 1u);

    const TexturePool::Usage usage = pool.usage(queue);
    EXPECT_EQ(usage.reused, 1u);
    EXPECT_EQ(usage.made, 4u);
    EXPECT_EQ(usage.lent_buffers, 3u);
    EXPECT_EQ(usage.lent_bytes, 4 * length);
    EXPECT_EQ(usage.idle_bytes, length);
}

// Buffers share the shelf's bounds with the textures: in bytes and in age.
TEST(TexturePool, BuffersAreBoundedLikeTextures)
{
    const void* queue = test::gpu_queue();
    TexturePool pool;
    pool.set_capacity(3000);
    pool.set_idle_limit(2);
    {
        auto a = pool.acquire_buffer(queue, 2000);
        auto b = pool.acquire_buffer(queue, 2000);
    }
    EXPECT_EQ(pool.usage(queue).idle_buffers, 1u);
    EXPECT_EQ(pool.usage(queue).idle_bytes, 2000u);
    EXPECT_EQ(pool.usage(queue).dropped, 1u);
    pool.acquire_buffer(queue, 500).reset();
    EXPECT_EQ(pool.usage(queue).idle_buffers, 2u);
    // The 2000-byte buffer sat through two acquisitions that did not ask for it.
    pool.acquire_buffer(queue, 500).reset();
    EXPECT_EQ(pool.usage(queue).idle_buffers, 1u);
    EXPECT_EQ(pool.usage(queue).idle_bytes, 500u);
    EXPECT_EQ(pool.usage(queue).dropped, 2u);
    pool.clear(queue);
    EXPECT_EQ(pool.usage(queue).idle_buffers, 0u);
    EXPECT_EQ(pool.usage(queue).idle_bytes, 0u);
}

// A blur made anew for every frame, as the film passes make theirs, gets its rows buffer back
// from the process-wide pool instead of making one each time.
TEST(TexturePool, ABlurMadeEveryFrameBorrowsItsRowsBufferFromTheProcessPool)
{
    const void* queue = test::gpu_queue();
    const std::vector<float> pixels = test::random_pixels(64 * 36, 7);
    auto source = test::make_image(queue, 64, 36, pixels, TextureDesc::rgba16float);
    auto destination = test::make_image(queue, 64, 36, pixels, TextureDesc::rgba16float);
    TexturePool& pool = TexturePool::instance();
    pool.clear(queue);
    std::vector<TexturePool::Usage> after;
    for (int frame = 0; frame < 3; ++frame) {
        GaussianBlur(queue, source, destination, 3.0f).process();
        after.push_back(pool.usage(queue));
    }
    EXPECT_EQ(after[0].idle_buffers, 1u);
    EXPECT_EQ(after[0].lent_buffers, 0u);
    EXPECT_EQ(after[2].idle_buffers, 1u);
    EXPECT_EQ(after[2].made, after[0].made);
    EXPECT_EQ(after[2].reused, after[0].reused + 2);
    pool.clear(queue);
}

TEST(TexturePool, ShelvesAreKeptPerQueue)
{
    const void* queue = test::gpu_queue();
    auto& devices = gpu_device_cache::instance();
    const void* other_queue = devices.get_command_queue(device::get_id(devices.get_default_device()));
    ASSERT_NE(other_queue, nullptr);
    ASSERT_NE(other_queue, queue);
    TexturePool pool;
    const TextureHolder* on_first = pool.acquire(queue, half_desc(8, 8)).get();
    auto on_second = pool.acquire(other_queue, half_desc(8, 8));
    EXPECT_NE(on_second.get(), on_first);
    EXPECT_EQ(on_second->get_command_queue(), other_queue);
    EXPECT_EQ(pool.usage(queue).idle_textures, 1u);
    EXPECT_EQ(pool.usage(other_queue).lent_textures, 1u);
    EXPECT_EQ(pool.usage().made, 2u);
    on_second.reset();
    pool.clear();
    EXPECT_EQ(pool.usage().idle_bytes, 0u);
    EXPECT_TRUE(devices.return_command_queue(other_queue));
}

TEST(TexturePool, ATextureThatWouldOverfillTheShelfIsReleasedAndTheShelfKeepsWhatItHolds)
{
    const void* queue = test::gpu_queue();
    TexturePool pool;
    pool.set_capacity(2 * bytes_of(16, 16));
    {
        auto a = pool.acquire(queue, half_desc(16, 16));
        auto b = pool.acquire(queue, half_desc(16, 16));
        auto c = pool.acquire(queue, half_desc(16, 16));
        // Lent textures are the holders' own: the bound limits what the shelf keeps.
        EXPECT_EQ(pool.usage(queue).lent_textures, 3u);
    }
    EXPECT_EQ(pool.usage(queue).idle_textures, 2u);
    EXPECT_EQ(pool.usage(queue).idle_bytes, 2 * bytes_of(16, 16));
    EXPECT_EQ(pool.usage(queue).dropped, 1u);

    // Larger than the bound: released at once when it comes back.
    pool.acquire(queue, half_desc(64, 64)).reset();
    EXPECT_EQ(pool.usage(queue).idle_textures, 2u);
    EXPECT_EQ(pool.usage(queue).dropped, 2u);

    // A lowered bound releases at once what no longer fits.
    pool.set_capacity(bytes_of(16, 16));
    EXPECT_EQ(pool.usage(queue).idle_textures, 1u);
    EXPECT_EQ(pool.usage(queue).idle_bytes, bytes_of(16, 16));
    pool.clear(queue);
    EXPECT_EQ(pool.usage(queue).idle_textures, 0u);
    EXPECT_EQ(pool.usage(queue).idle_bytes, 0u);
}

// Frames ask for the same textures in the same order. When a frame's textures do not all fit,
// the ones on the shelf are lent again in every frame: releasing the oldest instead would
// release each texture just before the next frame asks for it, and every frame would make all
// of them anew.
TEST(TexturePool, FramesLargerThanTheBoundKeepLendingWhatTheShelfHolds)
{
    const void* queue = test::gpu_queue();
    TexturePool pool;
    const std::uint64_t widths[] = {16, 17, 18, 19};
    pool.set_capacity(bytes_of(16, 16) + bytes_of(17, 16));
    constexpr int frames = 5;
    for (int frame = 0; frame < frames; ++frame) {
        for (const std::uint64_t width : widths) {
            pool.acquire(queue, half_desc(width, 16)).reset();
        }
    }
    const TexturePool::Usage usage = pool.usage(queue);
    EXPECT_EQ(usage.reused, 2u * (frames - 1));
    EXPECT_EQ(usage.made, 4u + 2u * (frames - 1));
    EXPECT_EQ(usage.idle_bytes, bytes_of(16, 16) + bytes_of(17, 16));
}

TEST(TexturePool, AnIdleTextureIsReleasedOnceItSatThroughTheIdleLimitOfAcquisitions)
{
    const void* queue = test::gpu_queue();
    TexturePool pool;
    pool.set_idle_limit(3);
    const TextureDesc a = half_desc(8, 8);
    const TextureDesc b = half_desc(4, 4);

    pool.acquire(queue, a).reset();
    pool.acquire(queue, b).reset();
    pool.acquire(queue, b).reset();
    // The third acquisition after its return may still have it.
    auto again = pool.acquire(queue, a);
    EXPECT_EQ(pool.usage(queue).reused, 2u);
    EXPECT_EQ(pool.usage(queue).dropped, 0u);
    again.reset();

    pool.acquire(queue, b).reset();
    pool.acquire(queue, b).reset();
    EXPECT_EQ(pool.usage(queue).idle_textures, 2u);
    // Three acquisitions that did not ask for it: gone.
    pool.acquire(queue, b).reset();
    EXPECT_EQ(pool.usage(queue).idle_textures, 1u);
    EXPECT_EQ(pool.usage(queue).idle_bytes, bytes_of(4, 4));
    EXPECT_EQ(pool.usage(queue).dropped, 1u);
    const std::uint64_t made = pool.usage(queue).made;
    pool.acquire(queue, a).reset();
    EXPECT_EQ(pool.usage(queue).made, made + 1);
}

TEST(TexturePool, AFailedAllocationEmptiesEveryShelfBeforeItsSecondTry)
{
    const void* queue = test::gpu_queue();
    TexturePool pool;
    pool.acquire(queue, half_desc(8, 8)).reset();
    ASSERT_EQ(pool.usage(queue).idle_textures, 1u);
    // Far beyond what any device allocates: the second try fails too and reaches the caller.
    EXPECT_THROW(pool.acquire(queue, half_desc(std::uint64_t{1} << 20, std::uint64_t{1} << 20)),
        texture::memory_exception);
    EXPECT_EQ(pool.usage(queue).idle_textures, 0u);
    EXPECT_EQ(pool.usage(queue).idle_bytes, 0u);
    EXPECT_EQ(pool.usage(queue).lent_textures, 0u);
    EXPECT_EQ(pool.usage(queue).made, 1u);
    // With nothing idle to give back, the first failure is the answer.
    EXPECT_THROW(pool.acquire(queue, half_desc(std::uint64_t{1} << 20, std::uint64_t{1} << 20)),
        texture::memory_exception);
}

TEST(TexturePool, TextureOutlivingThePoolIsReleasedByItsHolder)
{
    const void* queue = test::gpu_queue();
    auto pool = std::make_unique<TexturePool>();
    auto texture = pool->acquire(queue, half_desc(8, 8));
    pool.reset();
    EXPECT_EQ(texture->get_width(), 8u);
    texture.reset();
}

TEST(TexturePool, TheProcessWidePoolIsBounded)
{
    EXPECT_EQ(&TexturePool::instance(), &TexturePool::instance());
    EXPECT_EQ(TexturePool::instance().get_capacity(), TexturePool::default_capacity);
    EXPECT_EQ(TexturePool::instance().get_idle_limit(), TexturePool::default_idle_limit);
    // The default canvas's grain texture fits the default bound.
    EXPECT_GE(TexturePool::default_capacity, bytes_of(5511, 3100));
}

} // namespace
} // namespace velgrane
