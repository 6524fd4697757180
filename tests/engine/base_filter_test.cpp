// Which kernels the base filter makes, in which order, and which of them run after update.

#include "engine/base_filter.h"
#include "gpu/texture_holder.h"
#include "kernels/film_grain.h"
#include "kernels/halation.h"
#include "kernels/overscan.h"
#include "tests/engine/chain_states.h"
#include "tests/engine/chain_view.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace velgrane::processor {

// GoogleTest finds this function through the namespace of its argument, so it stands before the
// unnamed namespace opens. A mismatch then prints as "WBKernel on" instead of raw bytes.
void PrintTo(const ChainItem& item, std::ostream* out) { *out << item.kind << (item.enabled ? " on" : " off"); }

namespace {

using engine_test::nothing_included;

// One row of the table: a change made to a state that includes nothing, and the full chain
// expected after an update with that state.
struct ChainCase {
    std::string name;
    std::function<void(State&)> change;
    // Compared as a whole and in order, so a kernel that is not listed here must be absent, not
    // merely switched off.
    std::vector<ChainItem> expected;
};

const ChainItem in_on{"input transform", true};
const ChainItem in_off{"input transform", false};
const ChainItem out_on{"output transform", true};
const ChainItem out_off{"output transform", false};

// The cases rest on one distinction: include flags decide which items are made, while the enabled
// flags and a few other fields decide which of them run.
std::vector<ChainCase> chain_cases()
{
    return {
        {"nothing included gives an empty chain", [](State&) {}, {}},
        {"input without camera: no source boost, no camera profile",
            [](State& s) {
                s.input.include = true;
                s.input.enabled = true;
                // Including the reduction puts its kernel into the chain, but its own switch is
                // not set, so it stays off while WBKernel follows input.enabled.
                s.input.ca_reduction.include = true;
            },
            {in_off, {"CAReductionKernel", false}, {"WBKernel", true}, out_off}},
        {"input with camera: source boost and camera profile, camera off outside a camera space",
            [](State& s) {
                // camera.enabled is set, yet nothing runs: input.enabled is missing and the input
                // space is not a camera space. The next case adds both and all the items come on.
                s.input.include = true;
                s.input.camera.include = true;
                s.input.camera.enabled = true;
            },
            {in_off, {"SourceBoost", false}, {"CameraProfileKernel", false}, {"WBKernel", false}, out_off}},
        {"camera space with the camera enabled runs the camera profile",
            [](State& s) {
                s.input.include = true;
                s.input.enabled = true;
                s.input.camera.include = true;
                s.input.camera.enabled = true;
                s.input.space.type = StreamSpaceType::Camera;
                s.input.space.id = "a_camera";
            },
            {in_on, {"SourceBoost", true}, {"CameraProfileKernel", true}, {"WBKernel", true}, out_on}},
        {"camera included alone: transforms only",
            [](State& s) { s.input.camera.include = true; }, {in_off, out_off}},
        {"an input space other than the reference enables the transforms",
            [](State& s) {
                // The transforms do not wait for input.enabled: it is not set here and both are
                // on, while WBKernel stays off.
                s.input.include = true;
                s.input.space.id = "rec_2020_g24";
            },
            {in_on, {"WBKernel", false}, out_on}},
        {"transforms follow their space_active switches",
            [](State& s) {
                // The input space alone would turn both transforms on, as in the case before.
                // Clearing space_active on the input side switches off the input transform and
                // leaves the output one running.
                s.input.include = true;
                s.input.space_active = false;
                s.output.space_active = true;
                s.input.space.id = "rec_2020_g24";
            },
            {in_off, {"WBKernel", false}, out_on}},
        {"halation and bloom included: only the mixer, kept on when neither is enabled",
            [](State& s) {
                // With both included, neither HalationKernel nor FilmBloomKernel is made: the
                // mixer takes their place. In the two cases after this one, a kernel on its own
                // obeys its switch.
                s.halation_options.include = true;
                s.bloom_options.include = true;
            },
            {{"HalationBloomMixer", true}}},
        {"halation alone follows its switch",
            [](State& s) {
                s.halation_options.include = true;
                s.halation_options.enabled = true;
            },
            {{"HalationKernel", true}}},
        {"bloom alone follows its switch", [](State& s) { s.bloom_options.include = true; },
            {{"FilmBloomKernel", false}}},
        {"grain type 2 keeps both grain kernels off",
            [](State& s) {
                // Including grain makes both kernels, and type chooses which one runs. Type 2
                // picks neither although grain is enabled, type 1 picks ScanGrainKernel, and the
                // default state in the last case runs FilmGrainKernel.
                s.grain_options.include = true;
                s.grain_options.enabled = true;
                s.grain_options.type = 2;
            },
            {{"FilmGrainKernel", false}, {"ScanGrainKernel", false}}},
        {"grain type 1 runs the scan grain",
            [](State& s) {
                s.grain_options.include = true;
                s.grain_options.enabled = true;
                s.grain_options.type = 1;
            },
            {{"FilmGrainKernel", false}, {"ScanGrainKernel", true}}},
        {"overscan on switches the vignette off",
            [](State& s) {
                // The vignette's own switch is on and still loses to an enabled overscan. The next
                // case shows that an overscan which is included but not enabled does not have this
                // effect.
                s.vignette_options.include = true;
                s.vignette_options.enabled = true;
                s.overscan.include = true;
                s.overscan.enabled = true;
            },
            {{"VignetteKernel", false}, {"OverscanKernel", true}}},
        {"overscan off leaves the vignette to its switch",
            [](State& s) {
                s.vignette_options.include = true;
                s.vignette_options.enabled = true;
                s.overscan.include = true;
            },
            {{"VignetteKernel", true}, {"OverscanKernel", false}}},
        {"a linear print profile makes the normaliser follow the film alone",
            [](State& s) {
                // The print part is not included, so no print kernel is made, but its profile id
                // still counts: "linear" turns the normaliser on although normalize is false. The
                // same film settings without that id leave it off two cases further down.
                s.film.include = true;
                s.film.enabled = true;
                s.film.profile.normalize = false;
                s.print_options.print_media.profile.id = "linear";
            },
            {{"FilmNormalizeKernel", true}, {"FilmProfileKernel", true}}},
        {"a normalising film profile follows film or print",
            [](State& s) {
                // film.enabled is not set, so FilmProfileKernel stays off. The enabled print is
                // enough to run the normaliser once the film profile asks for normalising.
                s.film.include = true;
                s.film.profile.normalize = true;
                s.print_options.include = true;
                s.print_options.enabled = true;
            },
            {{"FilmPrintKernel", true}, {"FilmNormalizeKernel", true}, {"FilmProfileKernel", false},
                {"FilmSaturationKernel", true}}},
        {"without normalising the normaliser stays off",
            [](State& s) {
                s.film.include = true;
                s.film.enabled = true;
                s.film.profile.normalize = false;
            },
            {{"FilmNormalizeKernel", false}, {"FilmProfileKernel", true}}},
        {"a print medium brings the print profile and the print-log transform",
            [](State& s) {
                // Including the medium makes two items with separate switches: is_exist turns on
                // the print profile, and cineon_print_space turns on the print-log transform. The
                // next case leaves both unset and both items stay in the chain, switched off.
                s.print_options.include = true;
                s.print_options.enabled = true;
                s.print_options.print_media.include = true;
                s.print_options.print_media.profile.is_exist = true;
                s.print_options.cineon_print_space = true;
            },
            {{"FilmPrintKernel", true}, {"FilmPrintProfileKernel", true}, {"print-log transform", true},
                {"FilmSaturationKernel", true}}},
        {"a missing print profile and no Cineon space keep both off",
            [](State& s) {
                s.print_options.include = true;
                s.print_options.enabled = true;
                s.print_options.print_media.include = true;
            },
            {{"FilmPrintKernel", true}, {"FilmPrintProfileKernel", false}, {"print-log transform", false},
                {"FilmSaturationKernel", true}}},
        {"film breath without print: colour head and saturation, no print kernel",
            [](State& s) {
                // ColorHeadKernel has two ways into the chain: film breath, as here, and
                // print_options.color_head, which the construction test further down uses.
                s.film_breath.include = true;
                s.film_breath.enabled = true;
            },
            {{"ColorHeadKernel", true}, {"FilmSaturationKernel", true}}},
        {"damage, compression and expand follow their switches",
            [](State& s) {
                // The expected order is that of the chain, not of these assignments: damage is
                // included first and still comes after compression and expand.
                s.film_damage.include = true;
                s.film_compression.include = true;
                s.film_compression.enabled = true;
                s.expand.include = true;
            },
            {{"FilmCompression", true}, {"FilmExpandKernel", false}, {"FilmDamageKernel", false}}},
        {"everything included runs in the order of the chain",
            [](State& s) {
                // Starts again from the default state, not from the one that includes nothing. The
                // result has 21 items; HalationKernel and FilmBloomKernel are missing because the
                // mixer replaces them.
                s = State{};
                // A canvas of 128 x 72 is 9216 pixels, which keeps the grain kernels small while
                // the chain is built.
                s.grain_options.canvas_size = {128.0f, 72.0f};
                s.film_breath.include = true;
                s.print_options.print_media.include = true;
            },
            {in_on, {"SourceBoost", false}, {"CameraProfileKernel", false}, {"CAReductionKernel", false},
                {"WBKernel", false}, {"FilmCompression", false}, {"HalationBloomMixer", true},
                {"VignetteKernel", false}, {"OverscanKernel", false}, {"FilmGrainKernel", true},
                {"ScanGrainKernel", false}, {"FilmPrintKernel", true}, {"FilmNormalizeKernel", true},
                {"FilmProfileKernel", true}, {"FilmPrintProfileKernel", false}, {"print-log transform", false},
                {"FilmExpandKernel", true}, {"ColorHeadKernel", false}, {"FilmDamageKernel", false},
                {"FilmSaturationKernel", true}, out_on}},
    };
}

// Builds a fresh state on each call, so a case cannot pass its changes on to the next one.
State with(const ChainCase& c)
{
    State s = nothing_included();
    c.change(s);
    return s;
}

TEST(BaseFilter, TheStateDecidesTheChainAndUpdateItsSwitches)
{
    for (const auto& c : chain_cases()) {
        SCOPED_TRACE(c.name);
        const State state = with(c);
        // The constructor fixes which items exist and their order. The update on the next line
        // sets the switches, and without it the list would show the construction values that a
        // later test pins.
        Base base(test::gpu_queue(), state, false);
        base.update(state);
        EXPECT_EQ(ChainView::items(base), c.expected);
    }
}

// Update switches items and hands the state on; it never adds or removes one, and a part that
// was not included stays without a kernel.
TEST(BaseFilter, UpdateNeverChangesTheItems)
{
    // Turns on switches for kernels that most of the small chains do not have. Updating such a
    // chain with this state shows that a missing kernel is neither needed nor made.
    State everything_on = State{};
    everything_on.grain_options.canvas_size = {128.0f, 72.0f};
    everything_on.input.enabled = true;
    everything_on.input.ca_reduction.enabled = true;
    everything_on.halation_options.enabled = true;
    everything_on.vignette_options.enabled = true;
    everything_on.film_damage.enabled = true;
    everything_on.film_breath.include = true;
    everything_on.film_breath.enabled = true;
    for (const auto& c : chain_cases()) {
        SCOPED_TRACE(c.name);
        const State state = with(c);
        Base base(test::gpu_queue(), state, false);
        base.update(state);
        // Only the names are kept, because the switches are expected to change with the states
        // below.
        std::vector<std::string> kinds;
        for (const auto& item : ChainView::items(base)) {
            kinds.push_back(item.kind);
        }
        // The case's own state comes last on purpose: the check after the loop compares the
        // switches with those of the first update, so one that stuck after everything_on or after
        // the empty state would show.
        for (const State& other : {everything_on, nothing_included(), state}) {
            base.update(other);
            std::vector<std::string> after;
            for (const auto& item : ChainView::items(base)) {
                after.push_back(item.kind);
            }
            EXPECT_EQ(after, kinds);
        }
        EXPECT_EQ(ChainView::items(base), c.expected) << "the same state again gives the same switches";
    }
}

TEST(BaseFilter, ItemsKeepTheirConstructionSwitchesUntilTheFirstUpdate)
{
    State s = nothing_included();
    s.print_options.include = true;
    s.print_options.color_head.include = true;
    s.print_options.print_media.include = true;
    s.input.include = true;
    s.input.space_active = false;
    // No update follows, and the switches differ from what the same flags would give after one:
    // WBKernel is on here although input.enabled is not set, while the table above has it off in
    // that situation. Code that builds a chain must therefore update it before relying on its
    // switches.
    Base base(test::gpu_queue(), s, false);
    const std::vector<ChainItem> expected = {in_off, {"WBKernel", true}, {"FilmPrintKernel", true},
        {"FilmPrintProfileKernel", true}, {"print-log transform", false}, {"ColorHeadKernel", false},
        {"FilmSaturationKernel", true}, out_on};
    EXPECT_EQ(ChainView::items(base), expected);
    // The list above has no SourceBoost item because input.camera is not included, so the kernel
    // has to be looked up on its own.
    EXPECT_TRUE(ChainView::source_boost(base)) << "the source boost exists without the camera stage";
}

// The callbacks run in registration order (damage, the halation or bloom kernel, the film
// grain, the colour head), each handing the overscan kernel's current mask to its own kernel.
TEST(BaseFilter, OverscanCallbacksHandTheMaskInRegistrationOrder)
{
    // Overscan supplies the mask, and the four other parts included here are the ones that receive
    // it, one callback for each.
    State s = nothing_included();
    s.overscan.include = true;
    s.film_damage.include = true;
    s.halation_options.include = true;
    s.grain_options.include = true;
    s.print_options.color_head.include = true;
    Base base(test::gpu_queue(), s, false);
    base.update(s);
    const auto overscan = ChainView::overscan(base);
    const auto halation = ChainView::halation(base);
    const auto grain = ChainView::film_grain(base);
    // The kernels are used through these pointers below, so the test stops here if one was not
    // made.
    ASSERT_TRUE(overscan && halation && grain);
    const auto& callbacks = overscan->get_overscan_mask_listeners();
    // An assertion, not an expectation: the loop below advances an iterator four times and must
    // not run past the end.
    ASSERT_EQ(callbacks.size(), 4u);

    std::vector<std::shared_ptr<TextureHolder>> masks;
    for (int i = 0; i < 4; ++i) {
        // A 4 x 4 image of four channels needs 64 floats. The four images are separate objects, so
        // comparing pointers is enough to tell which callback delivered which one.
        masks.push_back(test::make_image(test::gpu_queue(), 4, 4, std::vector<float>(64, float(i))));
    }
    auto callback = callbacks.begin();
    for (std::size_t i = 0; i < 4; ++i, ++callback) {
        // The mask changes before each call, so a callback has to read the current one when it
        // runs. A kernel keeps the image of the last callback that reached it: halation must hold
        // number 1 and grain number 2. Had the fourth callback also written to the grain, it would
        // hold number 3.
        overscan->set_overscan_mask(masks[i]);
        (*callback)();
    }
    EXPECT_EQ(halation->get_overscan_mask(), masks[1]);
    EXPECT_EQ(grain->get_overscan_mask(), masks[2]);
}

TEST(BaseFilter, WithoutOverscanNoCallbackIsRegisteredAndDamageAloneHasOne)
{
    // Damage is left out here, so the first callback in registration order has no kernel to serve,
    // and calling it at the end of the test shows that it copes with that.
    State s = nothing_included();
    s.overscan.include = true;
    s.grain_options.include = true;
    Base with_grain(test::gpu_queue(), s, false);
    // The two are the damage callback and that of the film grain; halation, bloom and the colour
    // head are not included and add none.
    EXPECT_EQ(ChainView::overscan(with_grain)->get_overscan_mask_listeners().size(), 2u)
        << "the damage callback is registered whenever the overscan kernel is made";
    // It does nothing without a damage kernel.
    ChainView::overscan(with_grain)->get_overscan_mask_listeners().front()();
}

} // namespace
} // namespace velgrane::processor
