/*
 * Checks how the halation and the bloom are combined with the frame, with table_row as the host's
 * statement of the right answer. The mixing kernel is first run alone on random textures, then the
 * whole HalationBloomMixer is compared with HalationKernel and FilmBloomKernel run separately and
 * mixed on the host. For that comparison the halation has to run with its mask view off and the
 * bloom with its view on, because the table takes the first as frame plus light and the second as
 * light alone. The remaining tests cover the bloom's second queue, the reuse of pooled textures
 * and a call without a source.
 */
#include "gpu/kernel.h"
#include "kernels/bloom.h"
#include "kernels/halation.h"
#include "kernels/halation_bloom_mixer.h"
#include "tests/gpu/support/pool_reuse.h"
#include "tests/gpu/support/queue_gate.h"
#include "tests/kernels/glow_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace velgrane {
namespace {

using test::Image;
using test::Rgba;
using test::Texture;

constexpr int frame_width = 64;
constexpr int frame_height = 36;

// These helpers work on alpha too, but the tests replace or skip the alpha they give, since the
// mixer passes the source's alpha through.
Rgba minus(const Rgba& a, const Rgba& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]}; }
Rgba plus(const Rgba& a, const Rgba& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; }
Rgba maximum(const Rgba& a, const Rgba& b)
{
    return {std::max(a[0], b[0]), std::max(a[1], b[1]), std::max(a[2], b[2]), std::max(a[3], b[3])};
}

// The nine rows: (halation enabled, bloom enabled, bloom mask mode, halation mask mode); a
// flag the row does not name is tried both ways.
Rgba table_row(bool halation, bool bloom, bool bloom_mask, bool halation_mask, const Rgba& in, const Rgba& hal,
    const Rgba& glow)
{
    // hal already contains the frame while glow is only light. That is why a row that shows the
    // picture must bring the frame in exactly once, and a row that shows a mask must take it out
    // of hal.
    if (halation && bloom) {
        if (bloom_mask) {
            // With in = 0.2, hal = 0.5 and glow = 0.4 the two views give max(0.3, 0.4) = 0.4: the
            // stronger light wins and the two are not added.
            return halation_mask ? maximum(minus(hal, in), glow) : glow;
        }
        // Asking for the halation's view alone drops the bloom from the result, although it is
        // enabled. Otherwise the sum holds the frame once, through hal.
        return halation_mask ? minus(hal, in) : plus(hal, glow);
    }
    if (halation) {
        return halation_mask ? minus(hal, in) : hal;
    }
    if (bloom) {
        // No halation means no frame in the sum yet, so it is added here.
        return bloom_mask ? glow : plus(glow, in);
    }
    // With both effects off the mask flags have no say, and the frame comes back unchanged.
    return in;
}

TEST(HalationBloomMixerDevice, EveryRowOfTheTable)
{
    // Two whole runs of sixteen texels and a short one.
    constexpr int w = 37;
    constexpr int h = 5;
    const Image in = test::random_image(81, w, h);
    Image hal = test::random_image(82, w, h);
    for (std::size_t i = 0; i < hal.rgba.size(); ++i) {
        // A random value of 0.1 gives in - 0.05. The difference hal - in is then negative, which
        // shows that the kernel does not clamp it.
        hal.rgba[i] = in.rgba[i] + hal.rgba[i] * 0.5f - 0.1f;  // some added light is negative
    }
    const Image glow = test::random_image(83, w, h);
    const Texture hal_texture = test::upload(hal);
    const Texture glow_texture = test::upload(glow);
    // Each bit is one flag, so the loop tries all sixteen combinations. For example, bits = 5
    // turns on the halation and the bloom mask only, and the table then answers hal.
    for (int bits = 0; bits < 16; ++bits) {
        const bool halation = bits & 1;
        const bool bloom = bits & 2;
        const bool bloom_mask = bits & 4;
        const bool halation_mask = bits & 8;
        const Texture destination = test::upload(test::uniform_image(Rgba{}, w, h));
        test::run_lanes_kernel("kernel_halation_bloom_mixer", test::upload(in), destination, [&](CommandEncoder& e) {
            // In each pair the bloom's argument comes before the halation's, the reverse of
            // table_row for the enabled flags. Two swapped flags would still compile and only show
            // up as wrong pixels.
            e.set(glow_texture, 2);
            e.set(hal_texture, 3);
            e.set(bloom, 4);
            e.set(halation, 5);
            e.set(bloom_mask, 6);
            e.set(halation_mask, 7);
        });
        const Image out = test::download(*destination);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                Rgba expected = table_row(halation, bloom, bloom_mask, halation_mask, in.at(x, y), hal.at(x, y), glow.at(x, y));
                // Every row keeps the source's alpha, whatever the table's arithmetic made of the
                // fourth channel.
                expected[3] = in.at(x, y)[3];
                ASSERT_EQ(out.at(x, y), expected) << "halation " << halation << " bloom " << bloom << " bloom mask "
                                                  << bloom_mask << " halation mask " << halation_mask << " at " << x
                                                  << "," << y;
            }
        }
    }
}

// Both effects are enabled with their mask views left at the default. A basic size of 18 is half
// of the 36 rows of the test frame, and the canvas is twice that frame on both axes.
State glow_state()
{
    State state;
    state.halation_options.enabled = true;
    state.halation_options.basic_size = 18.0f;
    state.bloom_options.enabled = true;
    state.bloom_options.basic_size = 18.0f;
    state.grain_options.canvas_size = {128.0f, 72.0f};
    return state;
}

Image frame_with_highlights()
{
    Image frame = test::random_image(91, frame_width, frame_height);
    // Darkening the noise lets the bright patch below stand out as the main source of light. Alpha
    // is scaled as well, so a mixer that wrote a constant 1 there would be caught.
    for (float& v : frame.rgba) {
        v *= 0.3f;
    }
    for (int y = 14; y < 20; ++y) {
        for (int x = 28; x < 34; ++x) {
            frame.set(x, y, Rgba{1.0f, 0.95f, 0.7f, 1.0f});
        }
    }
    return frame;
}

// Works for a pass that has this constructor and a process call with two textures. The constructor
// gets null textures, so what is bound comes from process alone.
template <typename Pass>
Image run_pass(const State& state, const Image& frame)
{
    const Texture source = test::upload(frame);
    const Texture destination = test::upload(test::uniform_image(Rgba{}, frame.width, frame.height));
    Pass(test::gpu_queue(), state, nullptr, nullptr, true).process(source, destination);
    return test::download(*destination);
}

Image run_mixer(const State& state, const Image& frame, bool in_place = false)
{
    const Texture source = test::upload(frame);
    // In place, both names hold the same texture, so the download at the end reads what was
    // written over the source.
    const Texture destination = in_place ? source : test::upload(test::uniform_image(Rgba{}, frame.width, frame.height));
    HalationBloomMixer(test::gpu_queue(), state, nullptr, nullptr, true).process(source, destination);
    return test::download(*destination);
}

TEST(HalationBloomMixer, RunsTheEnabledPassesAndMixesThemByTheTable)
{
    const Image frame = frame_with_highlights();
    State views_off = glow_state();
    // The mixer adds the frame itself, so the reference bloom must be the light alone; with its
    // view off the frame would be counted twice.
    State glow_alone = views_off;
    glow_alone.bloom_options.mask_view.mode = true;
    // The inner passes: the halation with its mask view off, the bloom with its view on.
    const Image hal = run_pass<HalationKernel>(views_off, frame);
    const Image glow = run_pass<FilmBloomKernel>(glow_alone, frame);
    // If a pass did nothing, the comparisons below could hold without proving anything, so both
    // must make a visible change first.
    ASSERT_GT(test::largest_difference(hal, frame), 1e-2f);
    ASSERT_GT(test::largest_difference(glow, test::uniform_image(Rgba{}, frame_width, frame_height)), 1e-2f);

    struct Case {
        bool halation, bloom, bloom_mask, halation_mask;
    };
    // Two rows are absent: the halation alone with its view off and the bloom alone with its view
    // on. There the table's answer is simply the inner pass's own output.
    for (const Case c : {Case{true, true, false, false}, Case{true, true, true, true}, Case{true, true, true, false},
             Case{true, true, false, true}, Case{false, true, false, false}, Case{true, false, false, true},
             Case{false, false, true, true}}) {
        State state = views_off;
        state.halation_options.enabled = c.halation;
        state.bloom_options.enabled = c.bloom;
        state.bloom_options.mask_view.mode = c.bloom_mask;
        state.halation_options.mask_view.mode = c.halation_mask;
        const Image out = run_mixer(state, frame);
        for (int y = 0; y < frame_height; ++y) {
            for (int x = 0; x < frame_width; ++x) {
                const Rgba in = frame.at(x, y);
                const Rgba expected = table_row(c.halation, c.bloom, c.bloom_mask, c.halation_mask, in, hal.at(x, y), glow.at(x, y));
                const Rgba got = out.at(x, y);
                for (std::size_t ch = 0; ch < 3; ++ch) {
                    // Each inner result is stored in half floats: within 2^-11 of its size.
                    const float bound = (std::fabs(hal.at(x, y)[ch]) + std::fabs(glow.at(x, y)[ch])) * 0x1p-11f + 1e-6f;
                    // With hal = 0.8 and glow = 0.2 the bound is 1.0 / 2048 + 1e-6, about 4.9e-4.
                    // Both magnitudes count even in rows that use one of them, which makes the
                    // bound loose but never too tight.
                    ASSERT_NEAR(got[ch], expected[ch], bound) << "halation " << c.halation << " bloom " << c.bloom
                        << " masks " << c.bloom_mask << c.halation_mask << " at " << x << "," << y << " channel " << ch;
                }
                ASSERT_EQ(got[3], in[3]);
            }
        }
        // With no inner pass nothing is rounded on the way, so the copy has to be exact in all
        // four channels.
        if (!c.halation && !c.bloom) {
            EXPECT_EQ(out.rgba, frame.rgba);
        }
    }
    // In place the inner passes and the mix still need the original frame, so writing the result
    // too early would show up as a difference here.
    EXPECT_EQ(run_mixer(views_off, frame, true).rgba, run_mixer(views_off, frame).rgba);
}

// With both passes enabled the mixer's one final launch works out the halation's layer pass and
// the bloom's glow blender itself: against the passes run on their own into float textures and
// mixed by the table, on a frame whose width is no whole number of launch blocks, with working
// copies of the frame's size and below it, and with an overscan mask.
TEST(HalationBloomMixer, OneFinalLaunchEqualsThePassesRunOnTheirOwn)
{
    constexpr int w = 61;
    constexpr int h = 35;
    Image frame = test::random_image(95, w, h);
    for (float& v : frame.rgba) {
        v *= 0.4f;
    }
    for (int y = 10; y < 17; ++y) {
        for (int x = 30; x < 37; ++x) {
            frame.set(x, y, Rgba{1.0f, 0.9f, 0.6f, 1.0f});
        }
    }
    // Random values make the mask scale the light differently at each pixel, so a mask sampled at
    // the wrong position or applied to one effect only is noticed.
    Image overscan = test::random_image(96, w, h);
    // A half-float frame makes half-float work textures, whose rounding the final launch
    // repeats where it samples their inputs itself; the results are float either way.
    constexpr auto half = TextureDesc::rgba16float;
    constexpr auto full = TextureDesc::rgba32float;
    struct Case {
        float basic_size;
        bool overscan, bloom_mask, halation_mask;
        TextureDesc::PixelFormat format;
    };
    // For the halation, 35 equals the frame's height and gives a working copy of full size. A size
    // of 12 scales by 12 / 35, so 61 columns become 20, and a size of 20 gives 34.
    for (const Case c : {Case{35.0f, false, false, false, full}, Case{12.0f, true, false, false, full},
             Case{35.0f, true, true, true, full}, Case{20.0f, false, true, false, full},
             Case{35.0f, false, false, true, full}, Case{35.0f, false, false, false, half},
             Case{20.0f, true, false, false, half}}) {
        State state = glow_state();
        state.halation_options.basic_size = c.basic_size;
        state.bloom_options.basic_size = c.basic_size;
        state.bloom_options.mask_view.mode = c.bloom_mask;
        state.halation_options.mask_view.mode = c.halation_mask;
        const Texture mask = c.overscan ? test::upload(overscan) : nullptr;

        // The mask must be set before process, as the mixer below does it. The forwarding
        // reference lets the kernels be passed as temporaries, and each run gets its own upload of
        // the frame.
        const auto separate = [&](auto&& pass) {
            pass.set_overscan_mask(mask);
            const Texture destination = test::upload(test::uniform_image(Rgba{}, w, h));
            pass.process(test::upload(frame, c.format), destination);
            return test::download(*destination);
        };
        // The two references need opposite view settings whatever the case asks for; the case's
        // own flags go to the mixer and to table_row.
        State hal_state = state;
        hal_state.halation_options.mask_view.mode = false;
        State glow_state_on = state;
        glow_state_on.bloom_options.mask_view.mode = true;
        const Image hal = separate(HalationKernel(test::gpu_queue(), hal_state, nullptr, nullptr, true));
        const Image glow = separate(FilmBloomKernel(test::gpu_queue(), glow_state_on, nullptr, nullptr, true));
        ASSERT_GT(test::largest_difference(hal, frame), 1e-2f);

        const Texture source = test::upload(frame, c.format);
        const Texture destination = test::upload(test::uniform_image(Rgba{}, w, h));
        HalationBloomMixer mixer(test::gpu_queue(), state, nullptr, nullptr, true);
        mixer.set_overscan_mask(mask);
        mixer.process(source, destination);
        const Image out = test::download(*destination);
        // A half-float upload rounds the frame, so the table must start from the stored values.
        // With the values from before the upload, that rounding alone could exceed the 1e-6
        // allowed below.
        const Image uploaded = test::download(*source);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const Rgba in = uploaded.at(x, y);
                const Rgba expected = table_row(true, true, c.bloom_mask, c.halation_mask, in, hal.at(x, y), glow.at(x, y));
                for (std::size_t ch = 0; ch < 3; ++ch) {
                    // This is far tighter than the bound of the previous test, as neither side
                    // stores an inner result in half floats before the mix.
                    ASSERT_NEAR(out.at(x, y)[ch], expected[ch], 1e-6f) << "basic size " << c.basic_size << " masks "
                        << c.bloom_mask << c.halation_mask << " format " << c.format << " at " << x << "," << y
                        << " channel " << ch;
                }
                ASSERT_EQ(out.at(x, y)[3], in[3]);
            }
        }
    }
}

// The bloom runs on a queue beside the halation's. Holding one queue back while the other runs
// shows on the device that the bloom waits for what this queue enqueued before the mixer (here
// the copy that fills the source) and the final launch for the bloom: either way the result is
// the one-queue form's (no queue free for a branch) bit for bit. Before each held run the
// mixer runs on another frame, so textures read too early hold that frame's passes.
TEST(HalationBloomMixer, TheBloomOnASecondQueueGivesTheOneQueueResult)
{
    const void* queue = test::gpu_queue();
    ASSERT_NE(queue, nullptr);
    constexpr int w = 61;
    constexpr int h = 35;
    Image frame = test::random_image(97, w, h);
    for (float& v : frame.rgba) {
        v *= 0.4f;
    }
    for (int y = 8; y < 16; ++y) {
        for (int x = 20; x < 29; ++x) {
            frame.set(x, y, Rgba{1.0f, 0.95f, 0.7f, 1.0f});
        }
    }
    // A flat frame without highlights gives clearly different passes, so any texture still holding
    // them would change the result.
    const Image other = test::uniform_image(Rgba{0.1f, 0.2f, 0.3f, 1.0f}, w, h);
    const Image blank = test::uniform_image(Rgba{}, w, h);
    State state = glow_state();
    state.halation_options.basic_size = 20.0f;
    state.bloom_options.basic_size = 20.0f;
    const Texture overscan = test::upload(test::random_image(98, w, h));
    const auto run = [&](const Texture& source, const Texture& destination) {
        // The mixer is gone when this lambda returns, before the caller reads the result. Work
        // that is still queued therefore must not depend on the object.
        HalationBloomMixer mixer(queue, state, nullptr, nullptr, false);
        mixer.set_overscan_mask(overscan);
        mixer.process(source, destination);
    };
    const auto in_line = [&](const Image& image) {
        // While this object lives, the mixer finds no other queue for the bloom and does
        // everything on the one it was given. It has to be declared before the run and kept until
        // the end of the scope.
        const test::QueuesTakenBeside taken(queue);
        const Texture destination = test::upload(blank);
        run(test::upload(image), destination);
        return test::download(*destination);
    };
    const Image expected = in_line(frame);
    ASSERT_GT(test::largest_difference(expected, frame), 1e-2f);
    // Without this difference, a run that read the other frame's leftovers would pass unnoticed.
    ASSERT_GT(test::largest_difference(expected, in_line(other)), 1e-2f);

    // The two orders expose different mistakes. If the branch goes first, a bloom that does not
    // wait reads the source before the copy has filled it; if the main queue goes first, a final
    // launch that does not wait reads the glow before it is made.
    for (const bool branch_first : {true, false}) {
        // The other frame runs in both forms, on one queue and with the branch, so the work
        // textures of either hold its passes before the held run begins.
        in_line(other);
        const Texture other_destination = test::upload(blank);
        run(test::upload(other), other_destination);
        // The pixels are not needed; reading them back makes sure that this run has finished
        // before the queues are held.
        test::download(*other_destination);

        const Texture filled = test::upload(frame);
        // The source starts blank and gets the frame only from the copy inside the held section,
        // so a bloom that starts too early works on black.
        const Texture source = test::upload(blank);
        const Texture destination = test::upload(blank);
        // A false return ends the test, because a comparison without the queues really held would
        // say nothing about the waiting.
        ASSERT_TRUE(test::ran_with_queues_held(queue, branch_first, [&] {
            PassKernel(queue, filled, source, false).process();
            run(source, destination);
        }));
        const Image out = test::download(*destination);
        EXPECT_EQ(out.rgba, expected.rgba) << (branch_first ? "branch" : "main") << " queue released first";
    }

    // The branch's queue goes back to the cache after each run, and the textures to their
    // shelves: later frames make none.
    const auto frame_texture = test::upload(frame);
    const Texture destination = test::upload(blank);
    run(frame_texture, destination);
    // This first frame fills the pool and is finished before the count starts. The frames below
    // use the same source and destination, so the runs bring in no new textures of the test's own.
    test::download(*destination);
    test::expect_frames_reuse_the_pool([&] {
        for (int i = 0; i < 3; ++i) {
            run(frame_texture, destination);
        }
        EXPECT_EQ(test::download(*destination).rgba, expected.rgba);
    });
}

TEST(HalationBloomMixer, WithoutASourceNothingIsBoundAndTheErrorNamesTheKernel)
{
    struct Case {
        bool halation, bloom;
        const char* kernel;
    };
    // The error names the first kernel that misses its source, which reveals the order of the
    // work: the halation's resample comes before the bloom, the bloom's averaging comes first when
    // it is alone, and the mixing kernel is reached only when both are off.
    for (const Case c : {Case{true, true, "kernel_bilinear"}, Case{false, true, "kernel_box_average"},
             Case{false, false, "kernel_halation_bloom_mixer"}}) {
        State state = glow_state();
        state.halation_options.enabled = c.halation;
        state.bloom_options.enabled = c.bloom;
        // The marker has no zero channel, so even a plain clear of the destination would be seen.
        const Image marker = test::uniform_image(Rgba{0.25f, 0.5f, 0.75f, 1.0f}, 8, 4);
        const Texture destination = test::upload(marker);
        HalationBloomMixer mixer(test::gpu_queue(), state, nullptr, destination, true);
        try {
            mixer.process();
            // A non-fatal failure is used here so that the destination is still checked and the
            // remaining cases still run.
            ADD_FAILURE() << "no exception for " << c.kernel;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("get_encoder_size must be defined for kernel: ") + c.kernel);
        }
        EXPECT_EQ(test::download(*destination).rgba, marker.rgba);
    }
}

} // namespace
} // namespace velgrane
