// The records of damage patches and the choice of patches, on the host: the draws in their
// order, the warp against the corners it must map, the frame scale, the device layouts, and the
// weighted choice per size group.

#include "gpu/backend.h"
#include "kernels/film_damage_patch.h"
#include "kernels/film_damage_record.h"
#include "state/value_types.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace velgrane {
namespace {

// Settings are percentages, and the tests expect 80 to act as an opacity of 0.8, 40 as a
// chromaticity of 0.4 and a scale of 30 as a factor of 0.6. Tests of frozen layers replace the id,
// since remembered choices depend on it.
states::PatchState patch_state(bool scale_x, bool scale_y, bool warp, bool rotation)
{
    states::PatchState state;
    state.enabled = true;
    state.id = "record_test";
    state.random_scale_x = scale_x;
    state.random_scale_y = scale_y;
    state.random_warp = warp;
    state.random_rotation = rotation;
    state.opacity.value = 80.0f;
    state.scale.value = 30.0f;
    state.chromaticity.value = 40.0f;
    return state;
}

// Where the row-major perspective matrix takes the point (x, y).
std::array<float, 2> project(const float* m, float x, float y)
{
    // The third row gives the divisor that makes the map a perspective one. For an affine matrix
    // such as the identity it is 1.
    const float w = m[6] * x + m[7] * y + m[8];
    return {(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
}

// The eight offsets are four (x, y) pairs for the corners (0, 1), (1, 1), (1, 0) and (0, 0), in
// that order. Each is measured inwards from its corner, so a negative one moves the corner out:
// the pair (-0.1, -0.3) takes (0, 1) to (-0.1, 1.3).
void expect_maps_corners(const float* m, const std::array<float, 8>& w)
{
    const std::array<std::array<float, 2>, 4> from = {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}};
    const std::array<std::array<float, 2>, 4> to = {
        {{w[0], 1 - w[1]}, {1 - w[2], 1 - w[3]}, {1 - w[4], w[5]}, {w[6], w[7]}}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto p = project(m, from[i][0], from[i][1]);
        EXPECT_NEAR(p[0], to[i][0], 1e-5f) << "corner " << i;
        EXPECT_NEAR(p[1], to[i][1], 1e-5f) << "corner " << i;
    }
}

TEST(FilmDamageRecord, DrawsEachValueInTurnFromTheEngine)
{
    struct Case {
        const char* name;
        bool scale_x, scale_y, warp, rotation;
        std::int32_t remaining;
    };
    // The cases switch scale, warp and rotation on and off, and start the count of negatives
    // above, at and below the point where the flag changes.
    const std::vector<Case> cases = {
        {"dust and hairs", true, true, true, true, 3},
        {"scratches", true, true, false, false, 1},
        {"no x scale", false, true, true, false, 0},
        {"no y scale", true, false, false, true, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const states::PatchState state = patch_state(c.scale_x, c.scale_y, c.warp, c.rotation);
        std::mt19937_64 engine(7);
        // New for each case, like the reference distributions below: a normal distribution may
        // keep a spare value from an earlier draw, which would put the two sequences out of step.
        impl::PatchDistributions distributions;
        std::int32_t remaining = c.remaining;
        const patch_params_t p = impl::random_patch_params(state, remaining, engine, distributions);

        // The same draws made from the text, on a second engine of the same seed.
        std::mt19937_64 reference(7);
        // These ranges are part of what is tested. Another bound would change the value made from
        // the same engine output, and the comparisons below would fail.
        std::uniform_real_distribution<float> unit(0.0f, 1.0f), opacity(0.7f, 1.0f), scale(0.4f, 1.0f);
        std::normal_distribution<float> offset(-0.2f, 0.2f), angle(0.0f, 1.0f);
        std::uniform_int_distribution<int> flips(0, 3);
        // Each draw is a statement of its own, because the order decides which engine output each
        // value gets.
        const float x = unit(reference);
        const float y = unit(reference);
        const float o = opacity(reference);
        // Both scales are drawn even when their switch is off, and so are the eight warp offsets.
        // Skipping one would shift every later value of the record.
        const float sx = scale(reference);
        const float sy = scale(reference);
        std::array<float, 8> w{};
        for (float& v : w) {
            v = offset(reference);
        }
        // The angle is the exception: without rotation nothing is drawn for it, and the flip takes
        // the next engine output.
        const float a = c.rotation ? angle(reference) : 0.0f;
        const int flip = flips(reference);

        EXPECT_EQ(remaining, c.remaining - 1);
        // The count is lowered before it is tested, and remaining already holds the lowered value
        // here. A start of 3 leaves 2 and a negative patch; a start of 1 leaves 0 and a positive
        // one.
        EXPECT_EQ(p.inverse, remaining > 0 ? 1u : 0u);
        EXPECT_EQ(p.position.x, x);
        EXPECT_EQ(p.position.y, y);
        // Products may differ in the last bits with the order of multiplication, so they are
        // compared with a small tolerance. Plain draws must match exactly.
        EXPECT_FLOAT_EQ(p.opacity, o * 0.8f);
        EXPECT_FLOAT_EQ(p.scale.x, c.scale_x ? sx * 0.6f : 1.0f);
        EXPECT_FLOAT_EQ(p.scale.y, c.scale_y ? sy * 0.6f : 1.0f);
        EXPECT_EQ(p.angle, a);
        EXPECT_FLOAT_EQ(p.chromaticity, 0.4f);
        // The record is still independent of the frame at this point; apply_frame_scale fills this
        // field later.
        EXPECT_EQ(p.viewport_scale, 0.0f);
        // One draw of 0 to 3 covers both flips: 1 is horizontal, 2 vertical, 3 both and 0 none.
        EXPECT_EQ(p.flip_horizontal, flip == 1 || flip == 3 ? 1u : 0u);
        EXPECT_EQ(p.flip_vertical, flip == 2 || flip == 3 ? 1u : 0u);
        EXPECT_EQ(p.overlay, 0u);
        EXPECT_EQ(p.mask_mode, 0u);
        if (c.warp) {
            expect_maps_corners(p.warp, w);
        } else {
            // Compared byte by byte, so a warp that is off must be the exact identity and not a
            // solved matrix that comes close to it.
            const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            EXPECT_EQ(std::memcmp(p.warp, identity, sizeof(identity)), 0);
        }
        // Nothing more and nothing less was drawn.
        EXPECT_EQ(engine(), reference());
    }
}

TEST(FilmDamageRecord, HalfOfTenPatchesNegativeGivesFourNegativeRecordsFirst)
{
    const states::PatchState state = patch_state(true, true, true, true);
    // Half of ten is 5, yet only four records come out negative: the calls lower the count to 4,
    // 3, 2, 1 and then 0, and the fifth one already finds nothing left.
    std::int32_t remaining = static_cast<std::int32_t>(0.5f * 10.0f);
    std::mt19937_64 engine(11);
    impl::PatchDistributions distributions;
    std::vector<std::uint32_t> inverse;
    for (int i = 0; i < 10; ++i) {
        // The same count is passed by reference to every call, which is how the negatives end up
        // at the front of the list.
        inverse.push_back(impl::random_patch_params(state, remaining, engine, distributions).inverse);
    }
    EXPECT_EQ(inverse, (std::vector<std::uint32_t>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(FilmDamageRecord, WarpIsTheIdentityWhenOffAndMapsTheCornersWhenOn)
{
    // Mixed signs and eight different values, so a swapped corner or a swapped axis cannot go
    // unnoticed.
    const std::array<float, 8> offsets = {-0.1f, -0.3f, 0.05f, -0.2f, -0.25f, 0.1f, -0.4f, -0.15f};
    const std::array<float, 9> off = impl::perspective_warp(offsets, false);
    EXPECT_EQ(off, (std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    expect_maps_corners(impl::perspective_warp(offsets, true).data(), offsets);
    // Offsets of zero leave every corner in place: the identity up to rounding.
    const std::array<float, 9> still = impl::perspective_warp({}, true);
    const std::array<float, 9> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The matrix is solved for here even though nothing moves, so rounding is allowed, unlike in
    // the case with the warp switched off.
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(still[i], identity[i], 1e-6f) << i;
    }
}

TEST(FilmDamageRecord, FrameScaleFollowsTheLongerSideOverTheReferenceWidth)
{
    struct Case {
        std::uint64_t width, height, reference;
        float factor;
    };
    // Landscape and portrait of one size must give the same factor: 1920 / 3840 = 0.5 both times.
    // Frames wider than the reference scale up, and small ones are not held to a minimum.
    for (const Case& c : std::vector<Case>{{1920, 1080, 3840, 0.5f}, {1080, 1920, 3840, 0.5f},
             {7680, 4320, 3840, 2.0f}, {64, 36, 3840, 64.0f / 3840.0f}}) {
        patch_params_t p{};
        p.scale = {0.6f, 0.8f};
        // The record's own scale is multiplied in place, so each case starts from a new record.
        impl::apply_frame_scale(p, c.width, c.height, c.reference);
        EXPECT_FLOAT_EQ(p.viewport_scale, c.factor);
        EXPECT_FLOAT_EQ(p.scale.x, 0.6f * c.factor);
        EXPECT_FLOAT_EQ(p.scale.y, 0.8f * c.factor);
    }
}

TEST(FilmDamageRecord, DeviceLayoutsPutTheFlagsWhereEachDeviceReadsThem)
{
    // Field offsets of both programs' records, the CUDA one padded to its float2 alignment.
    EXPECT_EQ(offsetof(patch_params_t, viewport_scale), 16u);
    // The nine floats of the warp take bytes 24 to 59, which is why the opacity must follow at 60.
    // A field added before them would move everything the device reads after it.
    EXPECT_EQ(offsetof(patch_params_t, warp), 24u);
    EXPECT_EQ(offsetof(patch_params_t, opacity), 60u);
    EXPECT_EQ(offsetof(patch_params_t, chromaticity), 64u);
    // Each pair holds a flag's offset with 32-bit flags and then with one-byte flags. Both start
    // at 68, after the last float. The host struct has the first layout; the second is checked
    // through the bytes of the packed record.
    const std::map<std::string, std::pair<std::size_t, std::size_t>> flags = {
        {"flip_vertical", {68, 68}}, {"flip_horizontal", {72, 69}}, {"inverse", {76, 70}},
        {"overlay", {80, 71}}, {"mask_mode", {84, 72}}};
    EXPECT_EQ(offsetof(patch_params_t, flip_vertical), flags.at("flip_vertical").first);
    EXPECT_EQ(offsetof(patch_params_t, flip_horizontal), flags.at("flip_horizontal").first);
    EXPECT_EQ(offsetof(patch_params_t, inverse), flags.at("inverse").first);
    EXPECT_EQ(offsetof(patch_params_t, overlay), flags.at("overlay").first);
    EXPECT_EQ(offsetof(patch_params_t, mask_mode), flags.at("mask_mode").first);

    patch_params_t p{};
    p.position = {0.25f, 0.75f};
    p.scale = {1.5f, 2.5f};
    p.viewport_scale = 0.5f;
    p.angle = -1.0f;
    for (int i = 0; i < 9; ++i) {
        p.warp[i] = float(i) + 0.5f;
    }
    p.opacity = 0.9f;
    p.chromaticity = 0.3f;
    // Neighbouring flags differ, so a flag written one place too early or too late changes the
    // result.
    p.flip_vertical = 1;
    p.flip_horizontal = 0;
    p.inverse = 1;
    p.overlay = 0;
    p.mask_mode = 1;

    // The second argument is the size of one flag in bytes. Five flags of 4 bytes after 68 bytes
    // of floats make 88, the same layout as the host struct.
    const std::vector<std::uint8_t> opencl = impl::device_record(p, 4);
    ASSERT_EQ(opencl.size(), 88u);
    EXPECT_EQ(std::memcmp(opencl.data(), &p, sizeof(p)), 0);

    // With one-byte flags the data ends at 73, and padding to a multiple of 8 makes the record 80
    // bytes long. In an array of records a wrong length would shift every one after the first.
    const std::vector<std::uint8_t> cuda = impl::device_record(p, 1);
    ASSERT_EQ(cuda.size(), 80u);
    EXPECT_EQ(std::memcmp(cuda.data(), opencl.data(), 68), 0) << "the floats lie alike";
    const std::vector<std::uint8_t> cuda_flags(cuda.begin() + 68, cuda.begin() + 73);
    EXPECT_EQ(cuda_flags, (std::vector<std::uint8_t>{1, 0, 1, 0, 1}));
    // A flag size that fits neither layout must be refused with an exception instead of giving a
    // record no device can read.
    EXPECT_THROW(impl::device_record(p, 2), std::runtime_error);

    // This program runs on OpenCL, whose records carry 32-bit flags.
    EXPECT_EQ(backend::record_flag_size(), 4u);
}

// The choice of patches per size group, with the image lookup replaced by a recorder.
struct Picks {
    // Accepted picks for each group, in the order of the groups passed in.
    std::vector<std::uint64_t> per_group;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> chosen; // group size, index
};

// Runs the selection with a new engine from the given seed, so two calls differ only in what the
// caller changes. held is the number of patches the list already has. No group here has size 0, so
// the default refused_size refuses nothing.
Picks pick(const std::vector<impl::PatchGroup>& groups, const states::PatchState& state, std::uint64_t n,
    std::uint64_t held, bool jitter, bool freeze, std::uint64_t seed, std::uint64_t refused_size = 0)
{
    Picks picks;
    picks.per_group.assign(groups.size(), 0);
    std::mt19937_64 engine(seed);
    impl::select_patches(groups, state, n, held, jitter, freeze, engine,
        [&](const impl::PatchGroup& group, std::uint64_t index) {
            EXPECT_LT(index, group.count);
            // Returning false stands for an image that could not be had; such a pick is not
            // recorded.
            if (group.size == refused_size) {
                return false;
            }
            for (std::size_t g = 0; g < groups.size(); ++g) {
                // Groups are told apart by size alone, so the sizes in one test must differ or a
                // pick would be counted twice.
                if (groups[g].size == group.size) {
                    ++picks.per_group[g];
                }
            }
            picks.chosen.emplace_back(group.size, index);
            return true;
        });
    return picks;
}

TEST(FilmDamageSelection, EachSizeGroupGetsItsWeightedShare)
{
    // Eight images in each group, few enough for the cap by image count to show in the case with
    // balance 0.
    const std::vector<impl::PatchGroup> groups = {{100, 8}, {400, 8}, {900, 8}};
    struct Case {
        const char* name;
        float size_balance;
        std::uint64_t n, held;
        std::uint64_t refused_size;
        std::vector<std::uint64_t> expected;
    };
    // Weights 1 - (1 - b) i; sum of floor(w n); a group's share floor(w n n / sum), at most its
    // image count, until the list holds n.
    const std::vector<Case> cases = {
        {"balance 0.5: weights 1, 0.5, 0, sum 15", 50.0f, 10, 0, 0, {6, 3, 0}},
        {"balance 1: weights 1, 1, 1, sum 30", 100.0f, 10, 0, 0, {3, 3, 3}},
        {"balance 0: the smallest group only, capped at its count", 0.0f, 10, 0, 0, {8, 0, 0}},
        {"balance 0.75: weights 1, 0.75, 0.5, sum 4 + 3 + 2", 75.0f, 4, 0, 0, {1, 1, 0}},
        {"balance 0.5 of 9: sum 9 + 4, the half patch left out", 50.0f, 9, 0, 0, {6, 3, 0}},
        {"a list that holds 8 of 10 takes 2 more", 100.0f, 10, 8, 0, {2, 0, 0}},
        {"a group without images gives nothing", 50.0f, 10, 0, 400, {6, 0, 0}},
        {"no patch wanted", 50.0f, 0, 0, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        states::PatchState state = patch_state(true, true, true, true);
        state.size_balance.value = c.size_balance;
        // Jitter and freezing are off, so the counts follow from the settings alone and the seed
        // affects only which images are taken.
        EXPECT_EQ(pick(groups, state, c.n, c.held, false, false, 3, c.refused_size).per_group, c.expected);
    }
}

TEST(FilmDamageSelection, JitterDrawsEachGroupsShareFromHalfToAll)
{
    // Fifty images keep the cap well above the largest share of 10, so it cannot hide the jitter.
    const std::vector<impl::PatchGroup> groups = {{100, 50}};
    states::PatchState state = patch_state(true, true, true, true);
    std::map<std::uint64_t, int> seen;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        ++seen[pick(groups, state, 10, 0, true, false, seed).per_group[0]];
    }
    // One group: its share is h, drawn from 5..10.
    EXPECT_EQ(seen.begin()->first, 5u);
    EXPECT_EQ(seen.rbegin()->first, 10u);
    // The map is sorted by share, so its ends are the smallest and largest seen. Six different
    // values between 5 and 10 mean that each whole number occurred.
    EXPECT_EQ(seen.size(), 6u);
    // Frozen layers do not jitter.
    EXPECT_EQ(pick(groups, state, 10, 0, true, true, 5).per_group[0], 10u);
}

TEST(FilmDamageSelection, AFrozenLayerKeepsItsIndicesPerSlotAndScaleSetting)
{
    // With a thousand images in each group, two independent selections are very unlikely to agree
    // by chance, which gives the comparisons for difference their meaning.
    const std::vector<impl::PatchGroup> groups = {{100, 1000}, {400, 1000}};
    states::PatchState state = patch_state(true, true, true, true);
    // Remembered choices outlive a single call, so this test uses an id of its own to begin with a
    // layer that has none.
    state.id = "selection_freeze_test";
    // Weights 1 and 0.5 of 8 patches: shares of 5 and 2. A new layer keeps each slot's first
    // draw, the one an unfrozen layer makes.
    const Picks first = pick(groups, state, 8, 0, false, true, 1);
    // The sum is 8 + 4 = 12, so the shares are floor(8 * 8 / 12) = 5 and floor(4 * 8 / 12) = 2.
    ASSERT_EQ(first.per_group, (std::vector<std::uint64_t>{5, 2}));
    EXPECT_EQ(first.chosen, pick(groups, state, 8, 0, false, false, 1).chosen);
    // Other draws, other opacity and amount: the remembered images.
    state.opacity.value = 10.0f;
    // The seed is different as well, so equal picks can only come from what the first frozen call
    // remembered.
    EXPECT_EQ(pick(groups, state, 8, 0, false, true, 2).chosen, first.chosen);
    // Without freezing, other draws choose other images.
    EXPECT_NE(pick(groups, state, 8, 0, false, false, 2).chosen, first.chosen);
    // Another scale setting is another layer.
    state.scale.value = 31.0f;
    // Still frozen and with the id unchanged, so the scale setting must be part of what a
    // remembered choice is stored under.
    EXPECT_NE(pick(groups, state, 8, 0, false, true, 2).chosen, first.chosen);
}

} // namespace
} // namespace velgrane
