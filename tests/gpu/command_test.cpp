/*
 * Covers what a command settles for itself: the type of texture it makes for given sizes, the
 * largest extent it reports for a type and, through Function, whether it waits for completion. The
 * waiting choice starts from the process-wide default_wait_until_completed, which the last test
 * changes and leaves at false.
 */
#include "gpu/command.h"
#include "gpu/function.h"
#include "gpu/texture_holder.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

namespace velgrane {
namespace {

TEST(Command, MakeTextureChoosesTheTypeByItsSizes)
{
    struct Case {
        std::size_t width, height, depth;
        TextureDesc::Type type;
    };
    // A depth above 1 makes the texture 3D even when its height is 1. At depth 1, a height of 1
    // gives 1D and a larger one 2D.
    const Case cases[] = {
        {5, 1, 1, TextureDesc::type_1d},
        {5, 5, 1, TextureDesc::type_2d},
        {5, 5, 2, TextureDesc::type_3d},
        {5, 1, 2, TextureDesc::type_3d},
        {256, 256, 1, TextureDesc::type_2d},
    };
    const Command command(test::gpu_queue());
    for (const auto& c : cases) {
        const auto texture = command.make_texture(c.width, c.height, c.depth);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->get_type(), c.type) << c.width << "x" << c.height << "x" << c.depth;
        EXPECT_EQ(texture->get_width(), c.width);
        EXPECT_EQ(texture->get_height(), c.height);
        EXPECT_EQ(texture->get_depth(), c.depth);
        EXPECT_EQ(texture->get_pixel_format(), TextureDesc::rgba32float);
        EXPECT_EQ(texture->get_command_queue(), test::gpu_queue());
    }
}

TEST(Command, MaxTextureSizeByType)
{
    const Command command(test::gpu_queue());
    const Extent size2d = command.get_max_texture_size(TextureDesc::type_2d);
    EXPECT_GT(size2d.width, 1u);
    EXPECT_GT(size2d.height, 1u);
    EXPECT_EQ(size2d.depth, 1u);
    const Extent size3d = command.get_max_texture_size(TextureDesc::type_3d);
    EXPECT_GT(size3d.depth, 1u);
    // A type value cast from 7 gets a limit of one texel on each axis, not an error.
    EXPECT_EQ(command.get_max_texture_size(static_cast<TextureDesc::Type>(7)), (Extent{1, 1, 1}));
}

TEST(Command, WaitFlagDefaultsToTheProcessSettingWhenMade)
{
    default_wait_until_completed = false;
    const Function implicit(test::gpu_queue(), "kernel_velgrane_pass");
    const Function explicit_wait(test::gpu_queue(), "kernel_velgrane_pass", true);
    default_wait_until_completed = true;
    const Function made_later(test::gpu_queue(), "kernel_velgrane_pass");
    // The setting is false again before the expectations run, so made_later can report true only
    // by having kept the value from its construction.
    default_wait_until_completed = false;

    EXPECT_FALSE(implicit.get_wait_completed());
    EXPECT_TRUE(explicit_wait.get_wait_completed());
    EXPECT_TRUE(made_later.get_wait_completed());
}

} // namespace
} // namespace velgrane
