/*
 * Compares the texture pool's usage counts before and after a callback, so earlier use of the pool
 * does not matter.
 */
#include "tests/gpu/support/pool_reuse.h"

#include "gpu/texture_pool.h"

#include <gtest/gtest.h>

namespace velgrane::test {

void expect_frames_reuse_the_pool(const std::function<void()>& frames)
{
    const TexturePool::Usage before = TexturePool::instance().usage();
    frames();
    const TexturePool::Usage after = TexturePool::instance().usage();
    // Run the frames once beforehand: a first run that has to make textures fails here.
    EXPECT_EQ(after.made, before.made);
    EXPECT_EQ(after.dropped, before.dropped);
    EXPECT_EQ(after.idle_textures, before.idle_textures);
    EXPECT_EQ(after.lent_textures, before.lent_textures);
    EXPECT_EQ(after.idle_buffers, before.idle_buffers);
    EXPECT_GT(after.reused, before.reused);
}

} // namespace velgrane::test
