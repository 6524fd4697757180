// The output chain: which kernels the post filter makes and how update switches them.

#include "engine/post_filter.h"
#include "tests/engine/chain_states.h"
#include "tests/engine/chain_view.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace velgrane::processor {

// GoogleTest finds this through the namespace of ChainItem when it prints a failed comparison, so
// it is declared there and not in the unnamed namespace below.
void PrintTo(const ChainItem& item, std::ostream* out);

namespace {

using engine_test::nothing_included;

// The change is applied to a state with nothing included, so a case names only the parts it needs.
// The expected items are in chain order, as they stand after the first update.
struct PostCase {
    std::string name;
    std::function<void(State&)> change;
    std::vector<ChainItem> expected;
};

// The include flags, read at construction, decide which items exist; the enabled flags, applied by
// update, only switch them. The two transforms exist only when a view and an input or camera part
// are included.
TEST(PostFilter, TheStateDecidesTheChainAndUpdateItsSwitches)
{
    const std::vector<PostCase> cases = {
        {"nothing included", [](State&) {}, {}},
        {"output blend stays enabled", [](State& s) { s.output.include = true; }, {{"OutputBlendKernel", true}}},
        {"both views, false colours on and clipping off: the transforms follow clipping",
            [](State& s) {
                // With both views present, clipping alone decides for the transforms. It is left
                // off here, so they are off although false colours is on.
                s.input.include = true;
                s.output.false_colors.include = true;
                s.output.false_colors.enabled = true;
                s.output.clipping_colors.include = true;
            },
            {{"input transform", false}, {"FalseColorsKernel", true}, {"ClippingColorsKernel", false},
                {"output transform", false}}},
        {"only clipping: the transforms follow it",
            [](State& s) {
                // The camera part alone is enough for the transforms to be made; the input part
                // itself stays excluded.
                s.input.camera.include = true;
                s.output.clipping_colors.include = true;
                s.output.clipping_colors.enabled = true;
            },
            {{"input transform", true}, {"ClippingColorsKernel", true}, {"output transform", true}}},
        {"only false colours: the transforms follow it",
            [](State& s) {
                s.input.include = true;
                s.output.false_colors.include = true;
            },
            {{"input transform", false}, {"FalseColorsKernel", false}, {"output transform", false}}},
        {"views without an input part have no transforms",
            [](State& s) {
                s.output.false_colors.include = true;
                s.output.clipping_colors.include = true;
                s.output.clipping_colors.enabled = true;
            },
            {{"FalseColorsKernel", false}, {"ClippingColorsKernel", true}}},
        {"no view, no transforms even with the input part",
            [](State& s) {
                s.input.include = true;
                s.input.camera.include = true;
                s.output.include = true;
            },
            {{"OutputBlendKernel", true}}},
        {"gate weave follows its switch after update",
            [](State& s) {
                // The weave's switch is left at its default, so the expected false shows that
                // update has turned off an item that starts out enabled.
                s.output.include = true;
                s.gate_weave.include = true;
            },
            {{"OutputBlendKernel", true}, {"GateWeaveKernel", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        State state = nothing_included();
        c.change(state);
        Post post(test::gpu_queue(), state, nullptr, nullptr, nullptr, false);
        post.update(state);
        EXPECT_EQ(ChainView::items(post), c.expected);
        // Only the number of items is compared after the flip: changing switches on a built filter
        // must neither add nor remove an item.
        State flipped = state;
        flipped.output.false_colors.enabled = !flipped.output.false_colors.enabled;
        flipped.output.clipping_colors.enabled = !flipped.output.clipping_colors.enabled;
        flipped.gate_weave.enabled = !flipped.gate_weave.enabled;
        post.update(flipped);
        EXPECT_EQ(ChainView::items(post).size(), c.expected.size());
    }
}

// The state's switch is off when the filter is built, yet the item starts enabled. The first
// update here turns the switch on, so it leaves the item as it was; the second one shows that
// update can turn it off.
TEST(PostFilter, GateWeaveRunsFromConstructionUntilTheFirstUpdate)
{
    State state = nothing_included();
    state.gate_weave.include = true;
    Post post(test::gpu_queue(), state, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(ChainView::items(post), (std::vector<ChainItem>{{"GateWeaveKernel", true}}));
    state.gate_weave.enabled = true;
    post.update(state);
    EXPECT_EQ(ChainView::items(post), (std::vector<ChainItem>{{"GateWeaveKernel", true}}));
    state.gate_weave.enabled = false;
    post.update(state);
    EXPECT_EQ(ChainView::items(post), (std::vector<ChainItem>{{"GateWeaveKernel", false}}));
}

TEST(PostFilter, WithoutAnOutputBlendTheUnprocessedFrameIsIgnored)
{
    Post post(test::gpu_queue(), nothing_included(), nullptr, nullptr, nullptr, false);
    // Two by two pixels with four channels make the 16 floats. The chain is empty, so there is no
    // blend kernel to take the image, and the call must neither fail nor add an item.
    post.set_unprocessed_source(test::make_image(test::gpu_queue(), 2, 2, std::vector<float>(16, 0.5f)));
    EXPECT_TRUE(ChainView::items(post).empty());
}

} // namespace
} // namespace velgrane::processor
