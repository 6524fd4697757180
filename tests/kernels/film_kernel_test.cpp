/*
 * Checks the behaviour film kernels share, using a probe whose output texel encodes the arguments
 * it received: red carries the offset, green the pair, blue the flag and counts. A test sets state
 * on the probe, processes it over a random frame and compares the result with the same formula on
 * the host. The later tests turn to pass_through, compared with PassKernel and by counting
 * launches, and to make_inner_kernel, which launches a device kernel through a callback on behalf
 * of an owner.
 */
#include "gpu/texture_holder.h"
#include "kernels/film_kernel.h"
#include "tests/gpu/support/launch_count.h"
#include "tests/kernels/film_kernel_probe.h"
#include "tests/kernels/support/film_kernel_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace velgrane {
namespace {

using test::frame_height;
using test::frame_width;

// A film kernel of the frame's form whose device kernel shows what it was given.
class ProbeFilmKernel : public Kernel {
public:
    // The last string is accepted but ignored: the library path handed to the base is fixed to the
    // probe's own source.
    ProbeFilmKernel(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = true, std::string = {})
        : Kernel(command_queue, "kernel_probe_film_args", std::move(source), std::move(destination),
            wait_until_completed, film_probe_library_path),
          state_(state)
    {
    }

    void set_state(const State& state) { state_ = state; }

    // Binds from the stored copy of the state, so a change made through set_state shows at the
    // next process.
    void setup(CommandEncoder& encoder) override
    {
        // The percentage becomes a fraction: an opacity of 25 adds 0.25 to red.
        const float offset = map_value(state_.output.opacity);
        if (leave_last_unbound) {
            // Stops after the flag, so the kernel's last parameter, counts, has no value when the
            // launch comes.
            encoder.set_from(film_kernel_first_argument, offset, math::float2{0.75f, 0.25f}, true);
            return;
        }
        // The values follow the order of the device kernel's signature. Four of them starting at
        // index 2 make the returned next index 6. The pair gives green 0.75 - 0.25 = 0.5, and
        // counts differs in its first and last components, so blue tells which way the flag went.
        next_index = encoder.set_from(film_kernel_first_argument, offset,
            math::float2{0.75f, 0.25f}, state_.output.false_colors.scale_enabled,
            math::int4{3, 0, 0, 7});
    }

    // Public so that a test can switch it on after the kernel is built.
    bool leave_last_unbound = false;
    int next_index = 0;

private:
    State state_;
};

// The probe's formula on the host.
test::Rgba probe_reference(const test::Rgba& c, float offset, bool flag)
{
    // 0.5 is the pair's difference; 3 and 7 are the first and last components of counts that setup
    // binds.
    return {c[0] + offset, 0.5f, flag ? 3.0f : 7.0f, c[3]};
}

TEST(FilmKernelFrame, BindsItsOwnArgumentsFromIndexTwoInSignatureOrder)
{
    State state = test::test_state();
    state.output.opacity.value = 25.0f;
    auto kernel = test::make_film_kernel<ProbeFilmKernel>(state);
    const test::Image source = test::random_image(11);

    const test::Image result = test::run_film_kernel(*kernel, source);
    EXPECT_TRUE(test::images_near(result,
        test::host_reference(source, [](const test::Rgba& c, auto, auto) { return probe_reference(c, 0.25f, true); }),
        1e-6f));
    EXPECT_EQ(kernel->next_index, 6);

    // The state is read when the kernel binds, from the copy its setter took.
    state.output.opacity.value = 50.0f;
    // Only the test's own state has changed here, so the next run must still show 0.25 and blue 3;
    // after set_state it shows 0.5 and blue 7.
    state.output.false_colors.scale_enabled = false;
    EXPECT_TRUE(test::images_near(test::run_film_kernel(*kernel, source),
        test::host_reference(source, [](const test::Rgba& c, auto, auto) { return probe_reference(c, 0.25f, true); }),
        1e-6f));
    kernel->set_state(state);
    EXPECT_TRUE(test::images_near(test::run_film_kernel(*kernel, source),
        test::host_reference(source, [](const test::Rgba& c, auto, auto) { return probe_reference(c, 0.5f, false); }),
        1e-6f));
}

TEST(FilmKernelFrame, TheLaunchCoversTheDestinationAndReadsTheSourceInPlace)
{
    auto kernel = test::make_film_kernel<ProbeFilmKernel>(test::test_state());
    const test::Image source = test::random_image(12);
    // Source and destination are one texture here, which works because each work item reads only
    // the texel it then writes.
    const test::Image in_place = test::run_film_kernel_in_place(*kernel, source);
    EXPECT_TRUE(test::images_near(in_place,
        test::host_reference(source, [](const test::Rgba& c, auto, auto) { return probe_reference(c, 1.0f, true); }),
        1e-6f));

    // A smaller destination is covered whole: no texel keeps its -1 fill.
    const test::Image smaller = test::run_film_kernel(*kernel, source, frame_width / 2, frame_height / 2);
    // Green is the channel to check, because it is 0.5 whatever the source holds; i starts at 1
    // and steps by 4 to visit it in each texel.
    for (std::size_t i = 1; i < smaller.rgba.size(); i += 4) {
        ASSERT_EQ(smaller.rgba[i], 0.5f) << "texel " << i / 4;
    }
}

TEST(FilmKernelFrame, WithoutTexturesGetEncoderSizeNamesTheKernel)
{
    auto kernel = test::make_film_kernel<ProbeFilmKernel>(test::test_state());
    try {
        kernel->process();
        // Reached only if process returns without throwing, which would otherwise let the test
        // pass unnoticed.
        FAIL() << "a kernel without textures was launched";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "get_encoder_size must be defined for kernel: kernel_probe_film_args");
    }
}

TEST(FilmKernelFrame, AGpuErrorLeavesProcessUnchanged)
{
    auto kernel = test::make_film_kernel<ProbeFilmKernel>(test::test_state());
    kernel->leave_last_unbound = true;
    // The unbound argument makes the launch fail, and the error has to reach the caller of process
    // instead of being swallowed.
    EXPECT_THROW(test::run_film_kernel(*kernel, test::random_image(13)), std::runtime_error);
}

// What a kernel with nothing to apply does: its destination receives its source, rescaled as
// the plain pass does.
TEST(FilmKernelFrame, PassThroughCopiesAndRescalesLikeThePlainPass)
{
    auto kernel = test::make_film_kernel<ProbeFilmKernel>(test::test_state());
    const test::Image source = test::random_image(14);
    auto input = test::make_image(test::gpu_queue(), source.width, source.height, source.rgba);

    auto same = test::make_image(test::gpu_queue(), frame_width, frame_height,
        std::vector<float>(frame_width * frame_height * 4, -1.0f));
    kernel->set_source(input);
    kernel->set_destination(same);
    pass_through(*kernel);
    EXPECT_TRUE(test::images_near(test::Image{frame_width, frame_height, test::read_image(*same)}, source, 0.0f));

    auto smaller = test::make_image(test::gpu_queue(), 20, 11, std::vector<float>(20 * 11 * 4, -1.0f));
    // Filled with -2 where the other texture has -1, so the two cannot match if neither pass
    // writes anything.
    auto reference = test::make_image(test::gpu_queue(), 20, 11, std::vector<float>(20 * 11 * 4, -2.0f));
    kernel->set_destination(smaller);
    pass_through(*kernel);
    PassKernel(test::gpu_queue(), input, reference, true).process();
    EXPECT_TRUE(test::images_near(test::Image{20, 11, test::read_image(*smaller)},
        test::Image{20, 11, test::read_image(*reference)}, 0.0f));
}

// In place a copy would rewrite each texel with itself: without a wait nothing is launched.
TEST(FilmKernelFrame, PassThroughInPlaceWithoutAWaitLaunchesNothing)
{
    struct Case {
        const char* name;
        bool in_place;
        bool wait;
        std::uint64_t launches;
    };
    const test::Image source = test::random_image(15);
    // Only the in-place case without a wait expects zero launches; asking for a wait brings the
    // launch back even in place.
    for (const Case c : {Case{"in place", true, false, 0}, Case{"in place, waiting", true, true, 1},
             Case{"into another texture", false, false, 1}, Case{"into another, waiting", false, true, 1}}) {
        SCOPED_TRACE(c.name);
        auto kernel = test::make_film_kernel<ProbeFilmKernel>(test::test_state());
        // Set before pass_through, whose number of launches depends on it.
        kernel->set_wait_completed(c.wait);
        auto input = test::make_image(test::gpu_queue(), source.width, source.height, source.rgba);
        auto output = c.in_place ? input
                                 : test::make_image(test::gpu_queue(), frame_width, frame_height,
                                       std::vector<float>(frame_width * frame_height * 4, -1.0f));
        kernel->set_source(input);
        kernel->set_destination(output);
        EXPECT_EQ(test::launches_of([&] { pass_through(*kernel); }), c.launches);
        // Holds in all four cases: in place the texture already contains the source, and otherwise
        // the copy must replace the -1 fill exactly.
        EXPECT_TRUE(test::images_near(test::Image{frame_width, frame_height, test::read_image(*output)}, source, 0.0f));
    }
}

TEST(FilmKernelFrame, InnerKernelsRunTheirCallbackOnTheOwnersQueueAndLibrary)
{
    auto owner = test::make_film_kernel<ProbeFilmKernel>(test::test_state());
    const test::Image source = test::random_image(15);
    auto input = test::make_image(test::gpu_queue(), source.width, source.height, source.rgba);
    auto output = test::make_image(test::gpu_queue(), frame_width, frame_height,
        std::vector<float>(frame_width * frame_height * 4, -1.0f));

    int calls = 0;
    // The arguments differ from those the owner's setup binds, so the result shows which of the
    // two ran. Here red drops by 0.5, green is 1.0 - 0.5, and the false flag selects the last
    // count, 4, where the owner would give 3 or 7.
    auto inner = make_inner_kernel(*owner, "kernel_probe_film_args",
        [&](CommandEncoder& encoder) {
            ++calls;
            encoder.set_from(film_kernel_first_argument, -0.5f, math::float2{1.0f, 0.5f}, false,
                math::int4{1, 2, 3, 4});
            // The callback also supplies the launch size, here that of the output texture.
            return size_of(output);
        },
        input, output);
    EXPECT_EQ(inner->get_command_queue(), owner->get_command_queue());
    EXPECT_EQ(inner->get_wait_completed(), owner->get_wait_completed());
    EXPECT_EQ(inner->get_library_path(), owner->get_library_path());
    inner->process();

    // One process call runs the callback exactly once, and building the inner kernel does not run
    // it.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(test::images_near(test::Image{frame_width, frame_height, test::read_image(*output)},
        test::host_reference(source, [](const test::Rgba& c, auto, auto) {
            return test::Rgba{c[0] - 0.5f, 0.5f, 4.0f, c[3]};
        }),
        1e-6f));
}

} // namespace
} // namespace velgrane
