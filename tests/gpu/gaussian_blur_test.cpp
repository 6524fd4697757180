/*
 * Checks blurring at three levels: the weight function alone, the GaussianBlur object on small
 * images, and the row and column kernels launched by hand. Expected values come from the weights
 * themselves, from a second route to the same result, or from inputs such as flat images whose
 * blur is known beforehand. Pixels go to the device through make_image and come back through
 * read_image as a flat vector, four floats a texel. Several comparisons also require the output to
 * differ from the input, so that a blur that does nothing cannot pass.
 */
#include "gpu/gaussian_blur.h"
#include "gpu/function.h"
#include "gpu/kernels/line_tile.h"
#include "gpu/kernels/shared_enums.h"
#include "gpu/memory_holder.h"
#include "gpu/texture_holder.h"
#include "tests/gpu/image_reference.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <any>
#include <numeric>
#include <stdexcept>
#include <string>

namespace velgrane {
namespace {

// Takes the weights of channel 0 with the other three radii at zero and an accuracy of 0.001. The
// tests that compare these weights with a GaussianBlur built without an accuracy depend on its
// default giving the same ones, so a change of that default has to be made here too.
std::vector<float> weights_of(float radius, float* scale = nullptr)
{
    std::vector<float> weights;
    const float s = gaussian_blur_weights(0, weights, GaussianBlurOptions{{radius, 0.0f, 0.0f, 0.0f}, 0.001f});
    if (scale) {
        *scale = s;
    }
    return weights;
}

TEST(GaussianBlurWeights, LengthAndResolutionFollowTheRadius)
{
    // The two halved cases trace as 17.01 to 8.505 with scale 0.5, and 40 to 20 to 10 with scale
    // 0.25. Exactly 17 is still blurred at full size, which is why it has the longest kernel of
    // the table, 39 taps.
    struct Case {
        float radius;
        std::size_t length;
        float scale;
    };
    // Above 17 the radius is halved until it is not, and the channel shrinks with it.
    const Case cases[] = {{1.0f, 7, 1.0f}, {4.0f, 11, 1.0f}, {17.0f, 39, 1.0f}, {17.01f, 23, 0.5f},
        {40.0f, 23, 0.25f}, {0.5f, 7, 1.0f}};
    for (const Case& c : cases) {
        float scale = 0.0f;
        const auto weights = weights_of(c.radius, &scale);
        EXPECT_EQ(weights.size(), c.length) << "radius " << c.radius;
        EXPECT_EQ(scale, c.scale) << "radius " << c.radius;
        EXPECT_NEAR(std::accumulate(weights.begin(), weights.end(), 0.0f), 1.0f, 1e-6f);
        // Walks the left half up to the tap before the centre. The weights must mirror and rise
        // strictly towards the middle: with 7 taps, k runs from 0 to 2 and the last comparison is
        // of tap 2 with the centre tap 3.
        for (std::size_t k = 0; k < weights.size() / 2; ++k) {
            EXPECT_FLOAT_EQ(weights[k], weights[weights.size() - 1 - k]);
            EXPECT_LT(weights[k], weights[k + 1]);
        }
    }
}

TEST(GaussianBlurWeights, ChannelsWithoutARadiusGetNoWeights)
{
    // Starts with one element so that an empty vector afterwards proves the call cleared it,
    // rather than leaving it as it was. It is refilled before the second call for the same reason.
    std::vector<float> weights{1.0f};
    EXPECT_EQ(gaussian_blur_weights(3, weights, GaussianBlurOptions{{1.0f, 1.0f, 1.0f, 0.0f}}), 1.0f);
    EXPECT_TRUE(weights.empty());
    weights = {1.0f};
    // Options that hold nothing count as no blur: scale 1 and no weights. Options that hold some
    // other type are an error instead, as the string below shows.
    EXPECT_EQ(gaussian_blur_weights(0, weights, std::any{}), 1.0f);
    EXPECT_TRUE(weights.empty());
    EXPECT_THROW(gaussian_blur_weights(4, weights, GaussianBlurOptions{}), std::out_of_range);
    EXPECT_THROW(gaussian_blur_weights(0, weights, std::string("radius")), std::bad_any_cast);
}

// Blurring a single white texel reproduces the kernel itself, so the result can be compared with
// the weights directly. Radius 4 gives 11 taps, 5 to either side, and the spread from texel 10
// covers 5 to 15. That stays inside the 21 texels, so the edge rule has no influence here.
TEST(GaussianBlur, AnImpulseSpreadsIntoTheProductOfTheWeights)
{
    constexpr int size = 21;
    constexpr int centre = 10;
    test::Image impulse(size, size, test::Rgba{0.0f, 0.0f, 0.0f, 0.5f});
    impulse.set(centre, centre, {1.0f, 1.0f, 1.0f, 0.5f});
    auto source = test::make_image(test::gpu_queue(), size, size, impulse.rgba);
    auto destination = test::make_image(test::gpu_queue(), size, size, impulse.rgba);
    GaussianBlur(test::gpu_queue(), source, destination, 4.0f).process();

    const auto weights = weights_of(4.0f);
    const int half = static_cast<int>(weights.size() / 2);
    const test::Image result(size, size, test::read_image(*destination));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Turns an image position into a tap index: x = 5 gives tap 0, x = 10 the centre tap 5
            // and x = 15 tap 10. At x = 4 the index is -1, where the expected value is zero.
            const int dx = x - centre + half;
            const int dy = y - centre + half;
            const bool inside = dx >= 0 && dy >= 0 && dx < static_cast<int>(weights.size())
                && dy < static_cast<int>(weights.size());
            const float expected =
                inside ? weights[static_cast<std::size_t>(dx)] * weights[static_cast<std::size_t>(dy)] : 0.0f;
            for (int c = 0; c < 3; ++c) {
                ASSERT_NEAR(result.at(x, y)[c], expected, 1e-6f) << x << "," << y << " channel " << c;
            }
            // The constructor that takes one radius leaves alpha unblurred, so alpha has to come
            // back exactly, without a tolerance.
            ASSERT_EQ(result.at(x, y)[3], 0.5f);
        }
    }
}

// Weights that add up to one leave a constant image unchanged as long as taps beyond the edge
// return image colours, which clamping and mirroring do. A black border takes part in the sum as
// zeros and darkens the texels near it.
TEST(GaussianBlur, AFlatImageStaysFlatUnlessTheBorderIsBlack)
{
    constexpr int w = 64;
    constexpr int h = 36;
    const test::Image flat(w, h, test::Rgba{0.2f, 0.5f, 0.8f, 0.6f});
    struct Case {
        float radius;
        int edge_mode;
    };
    // 40 and 20 run at a quarter and a half of the size, so the merge resamples back up.
    for (const Case c : {Case{3.0f, VLGR_ADDRESS_CLAMP}, Case{3.0f, VLGR_ADDRESS_WRAP},
             Case{40.0f, VLGR_ADDRESS_CLAMP}, Case{20.0f, VLGR_ADDRESS_WRAP}}) {
        auto image = test::make_image(test::gpu_queue(), w, h, flat.rgba);
        // All four radii are set, so alpha goes through the blur as well, and the same texture
        // serves as source and destination.
        GaussianBlur(test::gpu_queue(), image, image, {c.radius, c.radius, c.radius, c.radius}, {}, c.edge_mode)
            .process();
        EXPECT_LT(test::max_difference(test::read_image(*image), flat.rgba), 1e-5f)
            << "radius " << c.radius << " edge mode " << c.edge_mode;
    }

    auto image = test::make_image(test::gpu_queue(), w, h, flat.rgba);
    GaussianBlur(test::gpu_queue(), image, image, 3.0f, {}, VLGR_ADDRESS_BORDER).process();
    const test::Image bordered(w, h, test::read_image(*image));
    EXPECT_NEAR(bordered.at(w / 2, h / 2)[1], 0.5f, 1e-5f);
    // At the corner, the taps left of and above the image read black. Each axis keeps only the
    // centre weight and one side, so the product of the two axes falls clearly below the flat 0.5,
    // while the centre of the image stays out of the border's reach.
    EXPECT_LT(bordered.at(0, 0)[1], 0.45f);
}

// One axis of the separable convolution with the mirrored edge rule; taps the mirror leaves
// outside the line contribute nothing.
test::Image wrapped_pass(const test::Image& in, const std::vector<float>& weights, bool across)
{
    test::Image out(in.width, in.height, test::Rgba{});
    const int half = static_cast<int>(weights.size() / 2);
    const int n = across ? in.width : in.height;
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < in.width; ++x) {
            test::Rgba sum{};
            for (int k = 0; k < static_cast<int>(weights.size()); ++k) {
                int p = (across ? x : y) + k - half;
                // The two ends mirror differently: -1 maps to 1, leaving out the edge texel, while
                // n maps to n - 1, repeating it. Only one reflection is made. On a line of 4,
                // position -5 becomes 5 and position 8 becomes -1, both still outside, so the
                // check below skips them.
                p = p < 0 ? -p : (p >= n ? 2 * n - 1 - p : p);
                if (p < 0 || p >= n) {
                    continue;
                }
                const auto tap = across ? in.at(p, y) : in.at(x, p);
                for (int c = 0; c < 4; ++c) {
                    sum[c] += weights[static_cast<std::size_t>(k)] * tap[c];
                }
            }
            out.set(x, y, sum);
        }
    }
    return out;
}

// A tap that stays outside after mirroring would, if it were read from a linear buffer, land in
// the line before or after. The reference runs the row pass first and feeds its result to the
// column pass, and random pixels make a value from a wrong line show up.
TEST(GaussianBlur, MirroredTapsNeverReachIntoANeighbouringLine)
{
    // A kernel of 11 taps over lines of 4 and 3: mirrored taps still fall outside.
    const test::Image source(4, 3, test::random_pixels(4 * 3, 54));
    auto image = test::make_image(test::gpu_queue(), 4, 3, source.rgba);
    GaussianBlur(test::gpu_queue(), image, image, {4.0f, 4.0f, 4.0f, 4.0f}, {}, VLGR_ADDRESS_WRAP).process();
    const auto weights = weights_of(4.0f);
    const auto expected = wrapped_pass(wrapped_pass(source, weights, true), weights, false);
    EXPECT_LT(test::max_difference(test::read_image(*image), expected.rgba), 1e-5f);
}

TEST(GaussianBlur, ChannelsWithoutABlurAreCopiedIntoADistinctDestination)
{
    constexpr int w = 12;
    constexpr int h = 8;
    const auto pixels = test::random_pixels(w * h, 51);
    auto source = test::make_image(test::gpu_queue(), w, h, pixels);
    // A value that random pixels are not expected to hold, so a channel that the blur fails to
    // write stands out.
    const std::vector<float> stale(w * h * 4, -1.0f);

    auto copy = test::make_image(test::gpu_queue(), w, h, stale);
    GaussianBlur(test::gpu_queue(), source, copy, 0.0f).process();
    EXPECT_EQ(test::read_image(*copy), pixels);

    auto blurred = test::make_image(test::gpu_queue(), w, h, stale);
    GaussianBlur(test::gpu_queue(), source, blurred, 2.0f).process();
    const auto result = test::read_image(*blurred);
    // Starts at element 3 and steps by 4, which visits the alpha of every texel. The comparison is
    // exact because alpha is copied and not convolved.
    for (std::size_t i = 3; i < result.size(); i += 4) {
        ASSERT_EQ(result[i], pixels[i]) << "alpha of pixel " << i / 4;
    }
    EXPECT_GT(test::max_difference(result, pixels), 0.05f);
}

TEST(GaussianBlur, InPlaceEqualsIntoAnotherTexture)
{
    constexpr int w = 20;
    constexpr int h = 14;
    const auto pixels = test::random_pixels(w * h, 52);
    auto source = test::make_image(test::gpu_queue(), w, h, pixels);
    auto destination = test::make_image(test::gpu_queue(), w, h, pixels);
    auto in_place = test::make_image(test::gpu_queue(), w, h, pixels);
    // The radii differ per channel, and blue at 20 is above 17 and so is blurred at half size.
    // That makes in-place operation hold for reduced channels as well as for full-size ones.
    GaussianBlur blur(test::gpu_queue(), source, destination, {5.0f, 2.0f, 20.0f, 1.0f});
    blur.process();
    // Runs the same object again on textures passed to the call in place of those given to the
    // constructor. Source and destination being one texture, nothing may be read after it has been
    // overwritten.
    blur.process(in_place, in_place);
    EXPECT_EQ(test::read_image(*in_place), test::read_image(*destination));
}

TEST(GaussianBlur, SetRadiusReplacesTheRadiiAndKeepsTheAccuracy)
{
    constexpr int w = 16;
    constexpr int h = 10;
    const auto pixels = test::random_pixels(w * h, 53);
    auto source = test::make_image(test::gpu_queue(), w, h, pixels);
    auto first = test::make_image(test::gpu_queue(), w, h, pixels);
    auto second = test::make_image(test::gpu_queue(), w, h, pixels);
    // Built with radius 9 and an accuracy of 0.01, then changed to 3. Matching a fresh blur of
    // radius 3 bit for bit requires that no weights of the first radius survive and that the
    // accuracy is still in use.
    GaussianBlur changed(test::gpu_queue(), source, first, 9.0f, {}, VLGR_ADDRESS_CLAMP, 0.01f);
    changed.set_radius({3.0f, 3.0f, 3.0f, 0.0f});
    changed.process();
    GaussianBlur(test::gpu_queue(), source, second, 3.0f, {}, VLGR_ADDRESS_CLAMP, 0.01f).process();
    EXPECT_EQ(test::read_image(*first), test::read_image(*second));
    // The options travel in a std::any, so this cast throws std::bad_any_cast if set_radius stores
    // another type there.
    const auto& options = std::any_cast<const GaussianBlurOptions&>(changed.get_options().user_data);
    EXPECT_EQ(options.accuracy, 0.01f);
}

// Averaging equal values gives the same value in any domain, so what remains of a difference comes
// from going into the log domain and back. The tolerance is therefore 1e-4 rather than the 1e-5
// used for a flat image without a transform. Alpha is left out of the transform.
TEST(GaussianBlur, ALogDomainRoundTripsAFlatImage)
{
    constexpr int w = 10;
    constexpr int h = 6;
    const test::Image flat(w, h, test::Rgba{0.25f, 0.5f, 0.75f, 1.0f});
    ChannelTransform transform;
    transform.type = VLGR_log_linear;
    transform.slope = {4.0f, 4.0f, 4.0f, 4.0f};
    transform.offset = {2.0f, 2.0f, 2.0f, 2.0f};
    transform.enabled = {1u, 1u, 1u, 0u};
    transform.direction = VLGR_Forward;
    auto image = test::make_image(test::gpu_queue(), w, h, flat.rgba);
    GaussianBlur(test::gpu_queue(), image, image, 3.0f, transform).process();
    EXPECT_LT(test::max_difference(test::read_image(*image), flat.rgba), 1e-4f);
}

TEST(GaussianBlur, AllChannelsAtOnceEqualThePassesPerChannel)
{
    // Rows run in blocks of 128 texels and four lines: 300 x 21 crosses both and ends in a
    // partial block each way. An alpha radius above 17 blurs alpha at half size, which sends
    // the whole blur through the passes per channel; red, green and blue must not notice.
    constexpr int w = 300;
    // In numbers, 300 is two blocks of 128 and 44 texels more, and 21 is five groups of four lines
    // and one line more.
    constexpr int h = 21;
    const auto pixels = test::random_pixels(w * h, 57);
    ChannelTransform transform;
    transform.type = VLGR_log_linear;
    transform.slope = {6.0f, 4.0f, 0.0f, 0.0f};
    transform.offset = {1.0f, 1.0f, 1.0f, 0.0f};
    transform.enabled = {1u, 1u, 0u, 0u};
    transform.direction = VLGR_Forward;
    for (const int edge_mode : {VLGR_ADDRESS_CLAMP, VLGR_ADDRESS_WRAP, VLGR_ADDRESS_BORDER}) {
        for (const auto format : {TextureDesc::rgba32float, TextureDesc::rgba16float}) {
            auto source = test::make_image(test::gpu_queue(), w, h, pixels, format);
            auto fused = test::make_image(test::gpu_queue(), w, h, pixels, format);
            auto per_channel = test::make_image(test::gpu_queue(), w, h, pixels, format);
            GaussianBlur(test::gpu_queue(), source, fused, {3.0f, 1.5f, 6.0f, 0.0f}, transform, edge_mode).process();
            GaussianBlur(test::gpu_queue(), source, per_channel, {3.0f, 1.5f, 6.0f, 20.0f}, transform, edge_mode)
                .process();
            const auto a = test::read_image(*fused);
            const auto b = test::read_image(*per_channel);
            // Read back from the texture instead of taken from pixels, because the half-float
            // format has already rounded the values, and alpha is compared exactly.
            const auto input = test::read_image(*source);
            for (std::size_t i = 0; i < a.size(); ++i) {
                const auto texel = static_cast<int>(i / 4);
                // Alpha is checked only in the result whose alpha radius is 0. The other blur has
                // an alpha radius of 20, so its alpha is expected to differ.
                if (i % 4 == 3) {
                    ASSERT_EQ(a[i], input[i]) << "alpha at " << texel % w << "," << texel / w;
                    continue;
                }
                // Half-float results may differ by one representable step at the size of the
                // value, since two sums that differ slightly can round to neighbouring numbers.
                const float tolerance = format == TextureDesc::rgba16float ? test::half_step(b[i]) : 1e-5f;
                ASSERT_NEAR(a[i], b[i], tolerance) << "channel " << i % 4 << " at " << texel % w << ","
                                                   << texel / w << " edge mode " << edge_mode;
            }
            EXPECT_GT(test::max_difference(a, input), 0.05f);
        }
    }
}

// The launches of the two-launch blur that sum runs of texels at once against the kernels that
// sum a texel an item, on the same arguments: widths that end in a partial run and a partial
// block, taps that reach past every border, and each edge mode.
TEST(GaussianBlur, RunsOfTexelsEqualATexelAnItem)
{
    struct Size {
        int width;
        int height;
    };
    // Nine taps per channel, the channels' weights differing, centred on tap 4.
    constexpr int taps = 9;
    constexpr int low = 4;
    constexpr int reach = 5;
    std::vector<float> weights(taps * 4);
    for (std::size_t i = 0; i < weights.size(); ++i) {
        // Gives values from 0.02 to 0.14 in a scattered order: 0.02, 0.09, 0.03, 0.10 and so on.
        // The 36 weights add up to about 2.83 and are not normalised, which does no harm because
        // both sides of each comparison use the same ones.
        weights[i] = 0.02f + 0.01f * static_cast<float>((i * 7) % 13);
    }
    const auto weight_buffer = MemoryHolder::Make(test::gpu_queue(), weights.data(), weights.size() * sizeof(float), 1);
    const math::float4 slope{6.0f, 4.0f, 2.0f, 0.0f};
    const math::float4 offset{1.0f, 1.0f, 1.0f, 0.0f};
    const math::uint4 on{1u, 1u, 0u, 0u};
    const math::uint4 convolved{1u, 1u, 1u, 0u};
    for (const Size size : {Size{301, 21}, Size{37, 9}}) {
        const auto w = static_cast<std::uint64_t>(size.width);
        const auto h = static_cast<std::uint64_t>(size.height);
        const auto pixels = test::random_pixels(w * h, 58);
        for (const int edge_mode : {VLGR_ADDRESS_CLAMP, VLGR_ADDRESS_WRAP, VLGR_ADDRESS_BORDER}) {
            const auto source = test::make_image(test::gpu_queue(), w, h, pixels, TextureDesc::rgba16float);
            const auto rows = [&]() { return MemoryHolder::Make(test::gpu_queue(), nullptr, w * h * 16, 8); };
            const auto run_rows = rows();
            const auto texel_rows = rows();
            // Launches a row kernel in which one item covers run texels. The item count is rounded
            // up so that the tail of a line is covered: for a run of 4, a width of 301 needs 76
            // items, the last with a single texel. Dividing the group width by run keeps a group
            // at 64 texels by 4 lines.
            const auto split = [&](const char* name, const std::shared_ptr<MemoryHolder>& out, std::uint64_t run) {
                Function pass(test::gpu_queue(), name, true);
                pass.execute(CommandEncoder::Size{(w + run - 1) / run, h, 1}, CommandEncoder::Size{64 / run, 4, 1},
                    [&](CommandEncoder& encoder) {
                        encoder.set_from(0, source, out, size.width, size.height, weight_buffer, std::int32_t{taps},
                            std::int32_t{low}, std::int32_t{reach}, std::int32_t{edge_mode}, slope, offset, on,
                            std::int32_t{VLGR_Forward}, std::int32_t{VLGR_log_linear});
                        // The kernels that work in runs take one more argument, at the index after
                        // the 14 set above, 0 to 13. In the merge below the list is one longer, so
                        // the extra argument goes to 15.
                        if (run > 1) {
                            encoder.set(math::uint4{0u, 0u, 0u, 0u}, 14);
                        }
                    });
            };
            split("kernel_convolve_split_rows", texel_rows, 1);
            split("kernel_convolve_split_rows_runs", run_rows, VLGR_CONVOLVE2_RUN);
            // Launches the column kernel on rows written by split. Rows are made with the forward
            // transform and merged with the inverse one, so both launches need the same slope,
            // offset and enabled channels. The source is bound too, and alpha is marked as not
            // convolved.
            const auto merge = [&](const char* name, const std::shared_ptr<MemoryHolder>& in, std::uint64_t run) {
                auto out = test::make_image(test::gpu_queue(), w, h, std::vector<float>(w * h * 4, -1.0f),
                    TextureDesc::rgba16float);
                Function pass(test::gpu_queue(), name, true);
                pass.execute([&](CommandEncoder& encoder) {
                    encoder.set_from(0, source, out, in, size.width, size.height, weight_buffer, std::int32_t{taps},
                        std::int32_t{low}, std::int32_t{edge_mode}, convolved, slope, offset, on,
                        std::int32_t{VLGR_Inverse}, std::int32_t{VLGR_log_linear});
                    if (run > 1) {
                        encoder.set(math::uint4{0u, 0u, 0u, 0u}, 15);
                    }
                    return CommandEncoder::Size{(w + run - 1) / run, h, 1};
                });
                return test::read_image(*out);
            };
            // The result of both per-texel kernels is the reference. Each check below replaces one
            // launch by its variant in runs and keeps the other, so a failure tells which half is
            // at fault.
            const auto expected = merge("kernel_convolve_columns_merge", texel_rows, 1);
            EXPECT_EQ(merge("kernel_convolve_columns_merge", run_rows, 1), expected)
                << "rows in runs, " << size.width << " x " << size.height << " edge mode " << edge_mode;
            EXPECT_EQ(merge("kernel_convolve_columns_merge_runs", texel_rows, VLGR_CONVOLVE2_RUN), expected)
                << "columns in runs, " << size.width << " x " << size.height << " edge mode " << edge_mode;
            EXPECT_GT(test::max_difference(expected, test::read_image(*source)), 0.05f);
        }
    }
}

// A null source or destination makes process return without an exception, and the one texture that
// is present keeps its contents.
TEST(GaussianBlur, RunsWithoutBothTexturesDoNothing)
{
    auto image = test::make_image(test::gpu_queue(), 4, 4, std::vector<float>(64, 0.5f));
    EXPECT_NO_THROW(GaussianBlur(test::gpu_queue(), image, nullptr, 2.0f).process());
    EXPECT_NO_THROW(GaussianBlur(test::gpu_queue(), nullptr, image, 2.0f).process());
    EXPECT_EQ(test::read_image(*image), std::vector<float>(64, 0.5f));
}

// Channels left alone carried to the merge through the rows: the texels of a second read of the
// source. Alpha alone unblurred and untransformed (carried); blue unblurred but transformed
// (read again); an image of one run's width and one past a run; in place and into another texture.
TEST(GaussianBlur, UnblurredChannelsThroughTheRowsEqualASecondReadOfTheSource)
{
    // A radius of 0 leaves a channel unblurred, and transformed says which channels the log
    // transform applies to. The two are independent: the second case transforms blue without
    // blurring it, the last does so with alpha.
    struct Case {
        std::uint64_t width;
        std::uint64_t height;
        std::array<float, 4> radius;
        math::uint4 transformed;
    };
    for (const Case& c : {Case{61, 23, {3.0f, 3.0f, 3.0f, 0.0f}, {1u, 1u, 1u, 0u}},
             Case{4, 9, {2.0f, 1.0f, 0.0f, 0.0f}, {1u, 1u, 1u, 0u}}, Case{37, 12, {1.0f, 0.0f, 2.0f, 4.0f}, {0u, 0u, 0u, 0u}},
             Case{5, 30, {2.5f, 2.5f, 0.0f, 0.0f}, {0u, 1u, 0u, 1u}}}) {
        ChannelTransform transform;
        transform.type = VLGR_log_linear;
        transform.slope = math::float4{12.75f, 6.0f, 3.0f, 2.0f};
        transform.offset = math::float4{1.0f, 1.0f, 1.0f, 1.0f};
        transform.enabled = c.transformed;
        transform.direction = VLGR_Forward;
        const auto pixels = test::random_pixels(c.width * c.height, 63);
        for (const bool in_place : {false, true}) {
            // Creates fresh textures for each call. In place the blur overwrites its source, so
            // sharing one between the two calls would give the second an already blurred input.
            const auto blurred = [&](bool through_rows) {
                const auto source = test::make_image(test::gpu_queue(), c.width, c.height, pixels, TextureDesc::rgba16float);
                const auto out = in_place ? source
                                          : test::make_image(test::gpu_queue(), c.width, c.height,
                                                std::vector<float>(c.width * c.height * 4, -1.0f), TextureDesc::rgba16float);
                GaussianBlur blur(test::gpu_queue(), source, out, c.radius, transform);
                // Copies the current options, changes the one flag and sets them back, which keeps
                // the radii and the transform from the constructor.
                UnaryKernel::Options options = blur.get_options();
                options.unblurred_through_rows = through_rows;
                blur.set_options(options);
                blur.process();
                return test::read_image(*out);
            };
            const auto expected = blurred(false);
            EXPECT_EQ(blurred(true), expected) << c.width << " x " << c.height << (in_place ? " in place" : "");
            for (std::size_t ch = 0; ch < 4; ++ch) {
                if (c.radius[ch] == 0.0f) {
                    for (std::size_t i = ch; i < pixels.size(); i += 4) {
                        // Unblurred channels must equal the input as the half-float texture stores
                        // it, also where the transform is enabled for them. A trip through the
                        // logarithm and back would not be sure to meet this exact comparison.
                        ASSERT_EQ(expected[i], test::to_half(pixels[i])) << "channel " << ch << " left alone";
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace velgrane
