/*
 * Checks that an image split into one buffer per channel by ChannelsInput can be put together
 * again by ChannelsOutput. A test builds a split, calls process, takes the channel set, which
 * doesn't exist before that call, and hands it to a merge, directly or through merged_values.
 * Expected values come from forward for the transforms and from the CPU resampler for reduced
 * channels. The rest covers transforms that are off, channels left out, buffer sizes and when a
 * set is reused.
 */
#include "gpu/channels_holder.h"
#include "gpu/channels_input.h"
#include "gpu/channels_output.h"
#include "gpu/texture_holder.h"
#include "tests/gpu/image_reference.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace velgrane {
namespace {

constexpr ChannelFlags all_channels{true, true, true, true};
// Relies on a default ChannelScale meaning full size.
constexpr ChannelScales full_scale{};

// Values in (0.05, 1]: inside the domain of every transform.
std::vector<float> positive_pixels(int count, std::uint32_t seed)
{
    // count is in pixels; the result holds four floats for each.
    auto values = test::random_pixels(static_cast<std::size_t>(count), seed);
    for (float& v : values) {
        v = 0.05f + 0.95f * v;
    }
    return values;
}

// The host never reads channel buffers: what a set holds is seen through a plain merge into a
// zeroed image (exact at full scale).
std::vector<float> merged_values(const std::shared_ptr<ChannelsHolder>& channels)
{
    // The set's description gives the full image size even when its channels are reduced, so the
    // merge below also enlarges them. The reduced-size test depends on this.
    const auto w = channels->get_desc().width;
    const auto h = channels->get_desc().height;
    auto image = test::make_image(test::gpu_queue(), w, h, std::vector<float>(w * h * 4, 0.0f));
    // The empty transform changes no values, so the image receives the channels as they were
    // stored.
    ChannelsOutput(test::gpu_queue(), image, channels, {}).process();
    return test::read_image(*image);
}

ChannelTransform transform_of(VLGR_TransformType type, float slope, float offset, VLGR_TransformDirection direction)
{
    ChannelTransform transform;
    transform.type = type;
    // All four channels get the same numbers, which is why forward can read element 0 alone.
    transform.slope = {slope, slope, slope, slope};
    transform.offset = {offset, offset, offset, offset};
    transform.enabled = {1u, 1u, 1u, 1u};
    transform.direction = direction;
    return transform;
}

float forward(const ChannelTransform& t, float v)
{
    if (t.type == VLGR_log_linear) {
        // With slope 4 and offset 2, an input of 0.5 gives 2^(2 - 2) = 1 and an input of 1 gives
        // 4.
        return std::exp2(v * t.slope[0] - t.offset[0]);
    }
    // The power type takes no account of the offset. Types other than VLGR_log_linear also end up
    // here.
    return std::pow(v, t.slope[0]);
}

TEST(ChannelSplitAndMerge, ForwardThenInverseReturnsTheInput)
{
    constexpr int w = 6;
    constexpr int h = 4;
    const auto pixels = positive_pixels(w * h, 41);
    auto source = test::make_image(test::gpu_queue(), w, h, pixels);
    // Slopes above and below 1 for both types, and offsets of both signs for the logarithmic one.
    const ChannelTransform transforms[] = {
        transform_of(VLGR_log_linear, 4.0f, 2.0f, VLGR_Forward),
        transform_of(VLGR_log_linear, 0.5f, -1.0f, VLGR_Forward),
        transform_of(VLGR_pow_linear, 2.2f, 0.0f, VLGR_Forward),
        transform_of(VLGR_pow_linear, 0.45f, 0.0f, VLGR_Forward),
    };
    for (const auto& transform : transforms) {
        ChannelsInput split(test::gpu_queue(), source, transform, full_scale, all_channels);
        split.process();
        const auto channels = split.get_channel_set();
        ASSERT_TRUE(channels);
        // Looks at the stored values before the inverse runs. A split and merge that both did
        // nothing would pass the round trip but fail here.
        const auto values = merged_values(channels);
        ASSERT_EQ(values.size(), pixels.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            // The tolerance grows with the value, as float error does: 1e-4 near 0 and 5e-4 at 4.
            ASSERT_NEAR(values[i], forward(transform, pixels[i]), 1e-4f * (1.0f + values[i]))
                << "type " << transform.type << " element " << i;
        }
        auto destination = test::make_image(test::gpu_queue(), w, h, std::vector<float>(w * h * 4, 0.0f));
        // The merge applies whatever transform it is given, so the caller has to invert it;
        // passing the forward one would transform the values twice.
        ChannelsOutput(test::gpu_queue(), destination, channels, inverted(transform)).process();
        EXPECT_LT(test::max_difference(test::read_image(*destination), pixels), 1e-4f)
            << "type " << transform.type << " slope " << transform.slope[0];
    }
}

TEST(ChannelSplitAndMerge, TransformsThatAreOffCopyExactly)
{
    constexpr int w = 5;
    constexpr int h = 3;
    const auto pixels = positive_pixels(w * h, 42);
    auto source = test::make_image(test::gpu_queue(), w, h, pixels);
    ChannelTransform no_direction = transform_of(VLGR_log_linear, 3.0f, 1.0f, VLGR_None);
    // Zero slope has to count as off: taken literally it would turn any input into 2^-1 = 0.5,
    // which no merge could undo.
    ChannelTransform zero_slope = transform_of(VLGR_log_linear, 0.0f, 1.0f, VLGR_Forward);
    ChannelTransform switched_off = transform_of(VLGR_pow_linear, 2.0f, 0.0f, VLGR_Forward);
    // Split and merge have a switch each, and both are cleared so that neither side changes the
    // values.
    switched_off.split_enabled = false;
    switched_off.merge_enabled = false;
    ChannelTransform flags_clear = transform_of(VLGR_pow_linear, 2.0f, 0.0f, VLGR_Forward);
    // Here the transform stays on as a whole while its four per-channel flags are off.
    flags_clear.enabled = {0u, 0u, 0u, 0u};
    for (const auto& transform : {ChannelTransform{}, no_direction, zero_slope, switched_off, flags_clear}) {
        ChannelsInput split(test::gpu_queue(), source, transform, full_scale, all_channels);
        split.process();
        auto destination = test::make_image(test::gpu_queue(), w, h, std::vector<float>(w * h * 4, 0.0f));
        ChannelsOutput(test::gpu_queue(), destination, split.get_channel_set(), inverted(transform)).process();
        // Exact equality, since a transform that is off must copy the value and not compute it.
        EXPECT_EQ(test::read_image(*destination), pixels);
    }
}

TEST(ChannelSplitAndMerge, UnflaggedChannelsKeepTheDestination)
{
    constexpr int w = 4;
    constexpr int h = 4;
    const auto pixels = positive_pixels(w * h, 43);
    auto source = test::make_image(test::gpu_queue(), w, h, pixels);
    // Splits elements 0 and 2 of each pixel, red and blue.
    ChannelsInput split(test::gpu_queue(), source, {}, full_scale, {true, false, true, false});
    split.process();
    const auto channels = split.get_channel_set();
    EXPECT_TRUE(channels->at(0));
    // A channel that wasn't asked for is a null entry in the set, not an error.
    EXPECT_FALSE(channels->at(1));
    EXPECT_FALSE(channels->at(3));

    // A non-zero fill tells a channel that was left alone from one that was overwritten with 0.
    const std::vector<float> before(w * h * 4, 0.25f);
    auto destination = test::make_image(test::gpu_queue(), w, h, before);
    ChannelsOutput(test::gpu_queue(), destination, channels, {}).process();
    const auto merged = test::read_image(*destination);
    for (std::size_t i = 0; i < merged.size(); ++i) {
        const bool written = i % 4 == 0 || i % 4 == 2;
        ASSERT_EQ(merged[i], written ? pixels[i] : before[i]) << "element " << i;
    }
}

TEST(ChannelSplitAndMerge, ScaledChannelsGetTheirOwnSizes)
{
    auto source = test::make_image(test::gpu_queue(), 10, 6, positive_pixels(10 * 6, 44));
    // Each channel has its own width and height factor. For the 10 x 6 source, 0.25 and 0.34 come
    // to 2.5 and 2.04, and both sizes end up as 2.
    const ChannelScales scales{ChannelScale{0.5f, 0.5f}, ChannelScale{0.0f, 1.0f}, ChannelScale{0.25f, 0.34f},
        ChannelScale{1.0f, 1.0f}};
    ChannelsInput split(test::gpu_queue(), source, {}, scales, all_channels);
    split.process();
    const auto channels = split.get_channel_set();
    ASSERT_EQ(channels->size(), 4u);
    struct Expected {
        std::uint64_t width, height;
    };
    const Expected expected[] = {{5, 3}, {0, 6}, {2, 2}, {10, 6}};
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_EQ(channels->get_width(c), expected[c].width) << "channel " << c;
        EXPECT_EQ(channels->get_height(c), expected[c].height) << "channel " << c;
        // A channel that comes out empty gets no buffer.
        EXPECT_EQ(channels->at(c) == nullptr, expected[c].width == 0) << "channel " << c;
    }
    // An index past the last channel throws, unlike an empty channel, which gives null.
    EXPECT_THROW(channels->at(4), std::out_of_range);
    EXPECT_THROW(channels->get_width(4), std::out_of_range);
}

TEST(ChannelSplitAndMerge, ReducedChannelsMergeBackThroughTheBicubicFilter)
{
    // Split at half size the channels hold the bilinear reduction; the merge then reads them
    // with the B-spline bicubic filter at gid x channel size / image size.
    constexpr int w = 16;
    constexpr int h = 12;
    const auto pixels = test::random_pixels(w * h, 47);
    auto source = test::make_image(test::gpu_queue(), w, h, pixels);
    const ChannelScales half{ChannelScale{0.5f, 0.5f}, ChannelScale{0.5f, 0.5f}, ChannelScale{0.5f, 0.5f},
        ChannelScale{0.5f, 0.5f}};
    ChannelsInput split(test::gpu_queue(), source, {}, half, all_channels);
    split.process();

    // Repeats the split on the CPU, where filter 0 stands for the bilinear reduction to 8 x 6.
    const test::Image reduced = test::resample(test::Image(w, h, pixels), w / 2, h / 2, 0);
    std::vector<float> expected;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The position is the plain pixel index times 0.5, with no half-texel shift: x = 3
            // reads at 1.5. Adding a shift on one side alone would move the whole picture.
            const auto v = test::bicubic(reduced, x * 0.5f, y * 0.5f);
            // Appended row by row as RGBA, the layout read_image returns.
            expected.insert(expected.end(), v.begin(), v.end());
        }
    }
    EXPECT_LT(test::max_difference(merged_values(split.get_channel_set()), expected), 1e-4f);
}

TEST(ChannelSplitAndMerge, ReducedChannelsOfAFlatImageMergeFlatUpToTheBorder)
{
    // The merge's bicubic taps past the buffer's edges must repeat the edge on their own axis:
    // reading the neighbouring row, or zero, would streak or darken the borders.
    constexpr int w = 16;
    constexpr int h = 12;
    // Filter weights that add up to 1 return a flat colour unchanged, so any deviation comes from
    // a tap that read something else. The three different colour values would also show a mix-up
    // between channels.
    const test::Image flat(w, h, test::Rgba{0.3f, 0.6f, 0.9f, 1.0f});
    auto source = test::make_image(test::gpu_queue(), w, h, flat.rgba);
    // Leaves buffers of 4 x 3, so small that the bicubic taps pass the edges over much of the
    // image: x = 15 reads at 3.75, beyond the last column, 3.
    const ChannelScales quarter{ChannelScale{0.25f, 0.25f}, ChannelScale{0.25f, 0.25f},
        ChannelScale{0.25f, 0.25f}, ChannelScale{0.25f, 0.25f}};
    ChannelsInput split(test::gpu_queue(), source, {}, quarter, all_channels);
    split.process();
    auto destination = test::make_image(test::gpu_queue(), w, h, std::vector<float>(w * h * 4, 0.0f));
    ChannelsOutput(test::gpu_queue(), destination, split.get_channel_set(), {}).process();
    EXPECT_LT(test::max_difference(test::read_image(*destination), flat.rgba), 1e-5f);
}

TEST(ChannelSplitAndMerge, TheSetIsKeptWhileTheSourceKeepsItsSize)
{
    auto first = test::make_image(test::gpu_queue(), 6, 4, positive_pixels(6 * 4, 45));
    const auto second_pixels = positive_pixels(6 * 4, 46);
    auto same_size = test::make_image(test::gpu_queue(), 6, 4, second_pixels);
    auto other_size = test::make_image(test::gpu_queue(), 3, 4, positive_pixels(3 * 4, 47));
    ChannelsInput split(test::gpu_queue(), first, {}, full_scale, all_channels);
    EXPECT_FALSE(split.get_channel_set());
    split.process();
    const auto made = split.get_channel_set();

    split.set_source(same_size);
    // Compares pointers: a source of the same size must keep the very same set, not an equal one.
    EXPECT_EQ(split.get_channel_set(), made);
    split.process();
    // The set taken earlier now shows the second image, because its buffers are written again. A
    // caller that keeps a set across process calls sees its contents change.
    EXPECT_EQ(merged_values(made), second_pixels);

    split.set_source(other_size);
    // A new size drops the set as soon as the source is changed, so the old one can't be mistaken
    // for the new image's; process then makes another.
    EXPECT_FALSE(split.get_channel_set());
    split.process();
    ASSERT_TRUE(split.get_channel_set());
    EXPECT_EQ(split.get_channel_set()->get_width(0), 3u);
}

} // namespace
} // namespace velgrane
