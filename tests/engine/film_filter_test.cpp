// The per-frame film filter: base then post, in place, from the benchmark's calling sequence.

#include "engine/benchmark_store.h"
#include "engine/film_filter.h"
#include "gpu/texture_holder.h"
#include "tests/engine/chain_states.h"
#include "tests/engine/chain_view.h"
#include "tests/kernels/support/film_kernel_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace velgrane::processor {

void PrintTo(const ChainItem& item, std::ostream* out);

namespace {

using engine_test::nothing_included;
using test::frame_height;
using test::frame_width;

// The benchmark's sequence for one frame, from a source image into a new destination.
test::Image render(const State& state, const test::Image& source)
{
    auto input = test::make_image(test::gpu_queue(), source.width, source.height, source.rgba);
    auto output = test::make_image(test::gpu_queue(), source.width, source.height,
        std::vector<float>(source.rgba.size(), -1.0f));
    auto film = std::make_shared<Film>(test::gpu_queue(), state, false);
    film->set_source(input);
    film->set_destination(output);
    film->update(state);
    film->process(true);
    return {source.width, source.height, test::read_image(*output)};
}

TEST(FilmFilter, HoldsTheBaseThenThePostFilterInPlace)
{
    const Film film(test::gpu_queue(), test::test_state(), false);
    EXPECT_EQ(ChainView::items(film), (std::vector<ChainItem>{{"base", true}, {"post", true}}));
    EXPECT_FALSE(film.get_source());
    EXPECT_FALSE(film.get_destination());
}

TEST(FilmFilter, AnAllExcludedStateCopiesTheSource)
{
    const test::Image source = test::random_image(31);
    EXPECT_TRUE(test::images_near(render(nothing_included(), source), source, 0.0f));
}

TEST(FilmFilter, TheDefaultBenchmarkStateRendersAFiniteFrame)
{
    State state = benchmark::default_benchmark_state();
    state.grain_options.canvas_size = {2.0f * frame_width, 2.0f * frame_height};
    const test::Image result = render(state, test::random_image(32));
    EXPECT_TRUE(test::all_finite(result));
}

// Opacity 0 gives the frame as it entered the film filter, whatever the base filter did to
// it: the post filter's blend reads the film filter's source, not the base filter's result.
TEST(FilmFilter, OutputOpacityZeroGivesTheUnprocessedSource)
{
    State state = nothing_included();
    state.input.include = true;
    state.input.enabled = true;
    state.input.wb.temperature.value = 100.0f;
    state.input.wb.tint.value = -60.0f;
    state.output.include = true;
    const test::Image source = test::random_image(33);

    ASSERT_FALSE(test::images_near(render(state, source), source, 1e-3f))
        << "the white balance must change the frame for the blend to show anything";
    state.output.opacity.value = 0.5f;
    const test::Image processed = render(state, source);
    EXPECT_FALSE(test::images_near(processed, source, 1e-3f)) << "half the opacity keeps half the effect";
    state.output.opacity.value = 0.0f;
    EXPECT_TRUE(test::images_near(render(state, source), source, 1e-6f));
}

} // namespace
} // namespace velgrane::processor
